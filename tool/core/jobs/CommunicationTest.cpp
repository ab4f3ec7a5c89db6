// Asks the device for its identification text.
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

namespace jobs {

KxJobFailure communicationTest(WorkObject &worker, const KxIOPortConfiguration &port,
                               const KxProtoParameters &proto) {
  // Sends the identify query inside the open-port frame, retrying up to proto.retryCount, and
  // keeps the reply so the device's own text can be shown.
  return onOpenedPort(worker, port, proto, [&] {
    emit worker.onMessage(WorkObject::tr("Communicating..."));
    QByteArray reply;
    if (!exchange(worker, proto.head, KxProtocol::kIdentify, 0,
                  QByteArray(KxProtocol::kIdentifyQuery), proto.sendTimeout, proto.recvTimeout,
                  proto.retryCount, &reply)) {
      emit worker.onMessage(WorkObject::tr("Communication Failed"));
      return KxJobFailure::NoAnswer;
    }
    // replyText cuts the reply at its first zero byte, so a zero-terminated text from the device
    // shows without its terminator or anything after it.
    emit worker.onMessage(WorkObject::tr("Find Printer") + QLatin1Char(' ') + replyText(reply));
    return KxJobFailure::None;
  });
}

}  // namespace jobs
