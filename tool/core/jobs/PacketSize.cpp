// The packet size a USB device asks for in its identification text.
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

namespace jobs {

int devicePacketSize(WorkObject &worker, uint8_t head, uint32_t sendTimeout, uint32_t recvTimeout) {
  QByteArray reply;
  if (!exchange(worker, head, KxProtocol::kIdentify, 0, QByteArray(KxProtocol::kIdentifyQuery),
                sendTimeout, recvTimeout, 1, &reply)) {
    return -1;
  }
  const QString text = replyText(reply);
  const QLatin1String key(KxProtocol::kPacketSizeKey);
  const int at = text.indexOf(key, 0, Qt::CaseInsensitive);
  if (at < 0) return -1;
  bool ok = false;
  const int size = text.mid(at + key.size()).trimmed().toInt(&ok, 10);
  return ok ? size : 0;
}

}  // namespace jobs
