// Catches the boot loader by sending "a" while the device restarts.
#include "JobSteps.h"
#include "Jobs.h"
#include "WorkObject.h"

#include <morvane.h>

namespace jobs {

KxJobFailure stopAtBoot(WorkObject &worker, const KxIOPortConfiguration &port,
                        const KxProtoParameters &proto) {
  return onOpenedPort(worker, port, proto, [&] {
    emit worker.onMessage(WorkObject::tr("Sending a..."));
    // Returns only when the boot loader answers, on Cancel or when the port closes.
    if (MV_Proto_StopAtBootBySenda(worker.handle()) != 1) {
      emit worker.onMessage(WorkObject::tr("Failed to stop at boot"));
      return KxJobFailure::NoAnswer;
    }
    emit worker.onMessage(WorkObject::tr("Stoped at boot"));
    return KxJobFailure::None;
  });
}

}  // namespace jobs
