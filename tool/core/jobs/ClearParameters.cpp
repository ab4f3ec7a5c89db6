// Clears the device's parameters.
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

namespace jobs {

// Runs one clear exchange inside the open-port frame, retrying up to proto.retryCount. The
// lambda's NoAnswer or None becomes the job's result, and PortNotOpened takes its place when the
// port did not open.
KxJobFailure clearParameters(WorkObject &worker, const KxIOPortConfiguration &port,
                             const KxProtoParameters &proto) {
  return onOpenedPort(worker, port, proto, [&] {
    emit worker.onMessage(WorkObject::tr("Clearing..."));
    if (!exchange(worker, proto.head, KxProtocol::kClearParameters, 0, QByteArray(),
                  proto.sendTimeout, proto.recvTimeout, proto.retryCount)) {
      emit worker.onMessage(WorkObject::tr("Clear Failed"));
      return KxJobFailure::NoAnswer;
    }
    emit worker.onMessage(WorkObject::tr("Clear Successful"));
    return KxJobFailure::None;
  });
}

}  // namespace jobs
