// Reads each font file whole, then writes them all as one list.
#include "JobSteps.h"
#include "Jobs.h"
#include "WorkObject.h"

namespace jobs {

KxJobFailure downloadFonts(WorkObject &worker, const KxIOPortConfiguration &port,
                           const KxProtoParameters &proto,
                           const QList<KxWriteFlashParameters> &fonts) {
  QList<KxWriteFlashParameters> loaded;
  if (!loadEntries(worker, fonts, WorkObject::tr("Unable Read File") + QLatin1Char(' '), &loaded)) {
    return KxJobFailure::FileUnreadable;
  }
  return worker.writeFlashRequest(port, proto, loaded);
}

}  // namespace jobs
