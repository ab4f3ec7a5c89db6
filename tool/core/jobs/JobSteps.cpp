#include "JobSteps.h"

#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

#include <morvane.h>

#include <QFile>

namespace jobs {

KxJobFailure onOpenedPort(WorkObject &worker, const KxIOPortConfiguration &port,
                          const KxProtoParameters &proto,
                          const std::function<KxJobFailure()> &steps) {
  worker.doOpenPort(port, proto);
  const KxJobFailure failure = portOpen(worker) ? steps() : KxJobFailure::PortNotOpened;
  worker.closePort();
  return failure;
}

bool portOpen(const WorkObject &worker) { return MV_Port_IsOpened(worker.handle()) != 0; }

bool workEnabled(const WorkObject &worker) {
  return MV_Proto_IsWorkEnabled(worker.handle()) != 0;
}

bool exchange(const WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
              const QByteArray &data, uint32_t sendTimeout, uint32_t recvTimeout,
              uint32_t retryCount, QByteArray *reply) {
  unsigned char buffer[KxProtocol::kReplyBufferSize] = {};
  unsigned int received = 0;
  const int ok = MV_Proto_SendPackageAndRecvResponseWithRetry(
      worker.handle(), head, command, parameter, static_cast<unsigned short>(data.size()),
      reinterpret_cast<const unsigned char *>(data.constData()), sendTimeout, recvTimeout,
      KxProtocol::kReplyBufferSize, buffer, &received, retryCount);
  if (ok && reply != nullptr) {
    *reply = QByteArray(reinterpret_cast<const char *>(buffer), static_cast<int>(received));
  }
  return ok != 0;
}

QString replyText(const QByteArray &reply) {
  const int end = reply.indexOf('\0');
  return QString::fromUtf8(end < 0 ? reply : reply.left(end));
}

QByteArray readWholeFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool raiseApplies(const KxIOPortConfiguration &port, const KxProtoParameters &proto) {
  return port.portType == KX_PORT_SERIAL && port.baudrate < proto.transferBaudrate;
}

bool raiseBaudrate(WorkObject &worker, const KxProtoParameters &proto) {
  return changeBaudrate(worker, proto.head, proto.sendTimeout, proto.recvTimeout,
                        static_cast<uint32_t>(proto.transferBaudrate));
}

void restoreBaudrate(WorkObject &worker, const KxIOPortConfiguration &port,
                     const KxProtoParameters &proto) {
  changeBaudrate(worker, proto.head, proto.sendTimeout, proto.recvTimeout,
                 static_cast<uint32_t>(port.baudrate));
}

}  // namespace jobs
