// Long transfers in windows of packets, reported step by step.
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "TransferProgress.h"
#include "WorkObject.h"

#include <morvane.h>

#include <QElapsedTimer>

#include <algorithm>

namespace jobs {

namespace {

// A timer never started, because no call was made, gives 0. stopCause counts that as an early end
// and waits its grace period.
qint64 elapsed(const QElapsedTimer &call) { return call.isValid() ? call.elapsed() : 0; }

// For example, "Read stopped at 0x00001000: cancelled" for a read that began at 0 and had 4096
// bytes in.
void reportStop(WorkObject &worker, const QString &transfer, uint32_t address,
                const QString &cause) {
  emit worker.onMessage(transfer + QString::asprintf(" stopped at 0x%08X: ", address) + cause);
}

}  // namespace

QByteArray receiveData(WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
                       uint32_t length, uint32_t packetsPerWindow, uint32_t sendTimeout,
                       uint32_t recvTimeout, uint32_t retryCount, const QString &hint,
                       const QString &doneLine) {
  QByteArray result;
  // A length of 0 returns an empty array at once, with no progress and no line.
  if (length == 0) return result;

  // Read windows are always sized in kReadPacketSize packets, and a packetsPerWindow of 0 counts
  // as 1.
  const quint64 window =
      quint64(std::max<uint32_t>(packetsPerWindow, 1)) * KxProtocol::kReadPacketSize;
  TransferProgress progress(worker, hint);
  bool complete = false;
  QString cause;       // set when the device answered with nothing
  QElapsedTimer call;  // the last request's, for the line on a stop
  // The length test sits inside the loop, so completion is recorded only while the port is open
  // and work is still enabled.
  while (portOpen(worker) && workEnabled(worker)) {
    const uint32_t have = static_cast<uint32_t>(result.size());
    if (have == length) {
      complete = true;
      break;
    }
    progress.step(have, length);

    // The last request asks only for what remains; for example, a length of 2.5 windows ends with
    // a request for half a window.
    const uint32_t wanted = static_cast<uint32_t>(std::min<quint64>(window, length - have));
    QByteArray buffer(static_cast<int>(wanted), '\0');
    unsigned int received = 0;
    call.start();
    // The address advances by the bytes actually received (parameter + have). A device that
    // returns fewer bytes than asked is asked again from where it stopped.
    if (!MV_Proto_RecvDataWithRetry(
            worker.handle(), head, command, parameter + have, sendTimeout, recvTimeout, wanted,
            reinterpret_cast<unsigned char *>(buffer.data()), &received, retryCount)) {
      break;
    }
    // A device that answers with no data would otherwise be asked forever.
    if (received == 0) {
      cause = QStringLiteral("the device sent no data");
      break;
    }
    result.append(buffer.constData(), static_cast<int>(received));
  }
  progress.finish();
  // doneLine is said only after a full read. An empty doneLine lets the caller end the read
  // without a line of its own.
  if (complete && !doneLine.isEmpty()) emit worker.onMessage(doneLine);
  if (!complete) {
    // The stop address is where the next byte would have come from. A cause set by the device's
    // empty answer takes the place of stopCause.
    reportStop(worker, QStringLiteral("Read"), parameter + static_cast<uint32_t>(result.size()),
               cause.isEmpty() ? stopCause(worker, retryCount, recvTimeout, elapsed(call)) : cause);
  }
  return result;
}

QByteArray recvData(WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
                    uint32_t length, uint32_t packetsPerWindow, uint32_t sendTimeout,
                    uint32_t recvTimeout, uint32_t retryCount) {
  return receiveData(worker, head, command, parameter, length, packetsPerWindow, sendTimeout,
                     recvTimeout, retryCount, WorkObject::tr("Reading..."),
                     WorkObject::tr("Read Success"));
}

bool sendData(WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
              uint32_t length, const uint8_t *data, uint16_t packetSize, uint32_t packetsPerWindow,
              uint32_t sendTimeout, uint32_t recvTimeout, uint32_t retryCount,
              const QString &hint) {
  // Write windows are packetSize × packetsPerWindow bytes, with a packetsPerWindow of 0 counting
  // as 1.
  const quint64 window = quint64(packetSize) * std::max<uint32_t>(packetsPerWindow, 1);
  TransferProgress progress(worker, hint);
  bool complete = false;
  uint32_t sent = 0;
  QElapsedTimer call;  // the last window's, for the line on a stop
  while (portOpen(worker) && workEnabled(worker)) {
    if (sent == length) {
      complete = true;
      break;
    }
    progress.step(sent, length);

    // The last window sends only the bytes that remain, and sent then advances by the whole count,
    // because a successful call counts as having sent all of it.
    const uint32_t count = static_cast<uint32_t>(std::min<quint64>(window, length - sent));
    call.start();
    if (!MV_Proto_SendDataWithRetry(worker.handle(), head, command, parameter + sent, count,
                                    data + sent, packetSize, sendTimeout, recvTimeout,
                                    retryCount)) {
      break;
    }
    sent += count;
  }
  progress.finish();
  if (complete) {
    emit worker.onMessage(WorkObject::tr("Download Success"));
  } else {
    reportStop(worker, QStringLiteral("Download"), parameter + sent,
               stopCause(worker, retryCount, recvTimeout, elapsed(call)));
  }
  // True exactly when sent reached length, the same test that chose between the success line and
  // the stop line above.
  return sent == length;
}

}  // namespace jobs
