// Reads each font file whole, then writes them all as one list.
#include "AppRelativePath.h"
#include "JobSteps.h"
#include "Jobs.h"
#include "WorkObject.h"

namespace jobs {

KxJobFailure downloadFonts(WorkObject &worker, const KxIOPortConfiguration &port,
                           const KxProtoParameters &proto,
                           const QList<KxWriteFlashParameters> &fonts) {
  QList<KxWriteFlashParameters> loaded;
  for (KxWriteFlashParameters entry : fonts) {
    const QString path = resolveAppRelativePath(entry.file);
    if (!readFileToSend(worker, path, WorkObject::tr("Unable Read File"), &entry.data)) {
      return KxJobFailure::FileUnreadable;
    }
    loaded.append(entry);
  }
  return worker.writeFlashRequest(port, proto, loaded);
}

}  // namespace jobs
