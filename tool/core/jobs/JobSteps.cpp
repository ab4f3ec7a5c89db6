/*
 * Carries out the jobs' shared steps through the SDK handle that the work object holds.
 * onOpenedPort frames every request, and exchange makes a single request and reply within it.
 * raiseApplies, raiseBaudrate and restoreBaudrate bracket a serial transfer with a speed change.
 * Files are read whole before the port opens, and after a failed call stopCause polls the port and
 * work state to name the cause.
 */
#include "JobSteps.h"

#include "AppRelativePath.h"
#include "InputFile.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

#include <morvane.h>

#include <QDeadlineTimer>
#include <QThread>

namespace jobs {

namespace {

// The SDK closes a port that failed from a thread of its own, within
// milliseconds; a second covers a loaded machine.
constexpr int kCloseGraceMs = 1000;

}  // namespace

KxJobFailure onOpenedPort(WorkObject &worker, const KxIOPortConfiguration &port,
                          const KxProtoParameters &proto,
                          const std::function<KxJobFailure()> &steps) {
  worker.doOpenPort(port, proto);
  // The steps run only when the SDK reports the port open, but closePort runs in both cases.
  const KxJobFailure failure = portOpen(worker) ? steps() : KxJobFailure::PortNotOpened;
  worker.closePort();
  return failure;
}

bool portOpen(const WorkObject &worker) { return MV_Port_IsOpened(worker.handle()) != 0; }

bool workEnabled(const WorkObject &worker) { return MV_Proto_IsWorkEnabled(worker.handle()) != 0; }

bool exchange(const WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
              const QByteArray &data, uint32_t sendTimeout, uint32_t recvTimeout,
              uint32_t retryCount, QByteArray *reply) {
  unsigned char buffer[KxProtocol::kReplyBufferSize] = {};
  unsigned int received = 0;
  const int ok = MV_Proto_SendPackageAndRecvResponseWithRetry(
      worker.handle(), head, command, parameter, static_cast<unsigned short>(data.size()),
      reinterpret_cast<const unsigned char *>(data.constData()), sendTimeout, recvTimeout,
      KxProtocol::kReplyBufferSize, buffer, &received, retryCount);
  // *reply is written only on success, so after a failure it keeps whatever it held before.
  if (ok && reply != nullptr) {
    *reply = QByteArray(reinterpret_cast<const char *>(buffer), static_cast<int>(received));
  }
  return ok != 0;
}

QString replyText(const QByteArray &reply) {
  // Without a zero byte the whole reply is used; for example, "AB\0CD" gives "AB".
  const int end = reply.indexOf('\0');
  return QString::fromUtf8(end < 0 ? reply : reply.left(end));
}

bool readFileToSend(WorkObject &worker, const QString &path, const QString &failureText,
                    QByteArray *data) {
  QString problem;
  if (readInputFile(path, data, &problem)) return true;
  emit worker.onMessage(failureText + path);
  emit worker.onMessage(problem);
  return false;
}

bool loadEntries(WorkObject &worker, const QList<KxWriteFlashParameters> &entries,
                 const QString &failureText, QList<KxWriteFlashParameters> *loaded) {
  // entry is a copy, so its data is filled without touching the caller's list. Entries appended
  // before a failing file stay in *loaded.
  for (KxWriteFlashParameters entry : entries) {
    if (!readFileToSend(worker, resolveAppRelativePath(entry.file), failureText, &entry.data)) {
      return false;
    }
    loaded->append(entry);
  }
  return true;
}

bool raiseApplies(const KxIOPortConfiguration &port, const KxProtoParameters &proto) {
  // For example, a serial port configured at 115200 against a transfer rate of 921600 is raised.
  // An equal or higher rate, or a port that is not serial, is left alone.
  return port.portType == KX_PORT_SERIAL && port.baudrate < proto.transferBaudrate;
}

bool raiseBaudrate(WorkObject &worker, const KxProtoParameters &proto) {
  return changeBaudrate(worker, proto.head, proto.sendTimeout, proto.recvTimeout,
                        static_cast<uint32_t>(proto.transferBaudrate));
}

void restoreBaudrate(WorkObject &worker, const KxIOPortConfiguration &port,
                     const KxProtoParameters &proto) {
  // The result is ignored, because changeBaudrate has already said in a line whether the switch
  // worked.
  changeBaudrate(worker, proto.head, proto.sendTimeout, proto.recvTimeout,
                 static_cast<uint32_t>(port.baudrate));
}

QString stopCause(const WorkObject &worker, uint32_t attempts, uint32_t recvTimeout,
                  qint64 elapsedMs) {
  // A port that fails (a device unplugged, a line hung up) ends the call
  // before its time-outs could run out, and reports closed a moment later.
  if (elapsedMs < qint64(attempts) * recvTimeout) {
    // For example, 3 attempts at 1000 ms that ended after 200 ms cannot have timed out. The loop
    // then checks every millisecond, for up to a second, whether the port closed or work was
    // disabled.
    const QDeadlineTimer grace(kCloseGraceMs);
    while (portOpen(worker) && workEnabled(worker) && !grace.hasExpired()) QThread::msleep(1);
  }
  // The closed port is checked before Cancel, so a link that dropped during a cancel is reported
  // as closed.
  if (!portOpen(worker)) return QStringLiteral("the link closed");
  if (!workEnabled(worker)) return QStringLiteral("cancelled");
  return QStringLiteral("retries ran out (%1 %2, time-out %3 ms each)")
      .arg(attempts)
      .arg(attempts == 1 ? QStringLiteral("attempt") : QStringLiteral("attempts"))
      .arg(recvTimeout);
}

}  // namespace jobs
