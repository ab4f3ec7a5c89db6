// Reads a stretch of the device's flash.
#include "JobSteps.h"
#include "Jobs.h"
#include "WorkObject.h"

#include <QElapsedTimer>

namespace jobs {

KxJobFailure readFlash(WorkObject &worker, const KxIOPortConfiguration &port,
                       const KxProtoParameters &proto, const KxReadFlashParameters &read,
                       QByteArray *received) {
  return onOpenedPort(worker, port, proto, [&] {
    QElapsedTimer timer;
    timer.start();
    // The rate is raised only for a slower serial port, and it is restored after recvData whatever
    // that returned. The port therefore ends at its configured rate even when the read stops
    // short.
    const bool raise = raiseApplies(port, proto);
    if (raise && !raiseBaudrate(worker, proto)) return KxJobFailure::BaudrateChange;
    *received =
        recvData(worker, proto.head, read.command, read.parameter, read.length,
                 proto.packetsPerWindow, proto.sendTimeout, proto.recvTimeout, proto.retryCount);
    if (raise) restoreBaudrate(worker, port, proto);
    // A short read fails the job, yet *received keeps the bytes that did arrive. recvData has
    // already said where the read stopped and why.
    if (static_cast<uint32_t>(received->size()) != read.length) {
      return KxJobFailure::TransferStopped;
    }
    emit worker.onMessage(WorkObject::tr("Read Success") + QLatin1Char(' ') +
                          WorkObject::usedTimeText(timer.elapsed()));
    return KxJobFailure::None;
  });
}

}  // namespace jobs
