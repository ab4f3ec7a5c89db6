// The board downloads: a burn board's font flash as one image, and a config
// board's groups of files, gathered whole before the port opens.
#include "FlashImage.h"
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

namespace jobs {

namespace {

// The image as one entry at address 0; false, after the builder's lines,
// when it could not be built.
bool packImage(WorkObject &worker, int command, const QList<KxWriteFlashParameters> &files,
               size_t flashSize, QList<KxWriteFlashParameters> *list) {
  const FlashImage built = buildFlashImage(files, flashSize);
  for (const QString &warning : built.warnings) emit worker.onMessage(warning);
  if (!built.ok) {
    emit worker.onMessage(built.message);
    return false;
  }
  list->append(KxWriteFlashParameters{command, 0, QString(), built.image});
  return true;
}

}  // namespace

KxJobFailure burnBoardFlash(WorkObject &worker, const KxIOPortConfiguration &port,
                            const KxProtoParameters &proto,
                            const QList<KxWriteFlashParameters> &fonts, size_t flashSize) {
  QList<KxWriteFlashParameters> list;
  if (!packImage(worker, KxProtocol::kWriteFlash, fonts, flashSize, &list)) {
    return KxJobFailure::ImageUnbuilt;
  }
  return worker.writeFlashRequest(port, proto, list);
}

KxJobFailure boardFlash(WorkObject &worker, const KxIOPortConfiguration &port,
                        const KxProtoParameters &proto, const BoardDownload &download) {
  const QString unreadable = WorkObject::tr("读取文件失败");
  QList<KxWriteFlashParameters> list;
  if (!loadEntries(worker, download.configuration, unreadable, &list) ||
      !loadEntries(worker, download.programs, unreadable, &list)) {
    return KxJobFailure::FileUnreadable;
  }
  if (!download.packFonts) {
    list += download.fonts;
  } else if (!packImage(worker, KxProtocol::kWriteFonts, download.fonts, download.fontSize,
                        &list)) {
    return KxJobFailure::ImageUnbuilt;
  }
  if (!loadEntries(worker, download.internalFonts, unreadable, &list)) {
    return KxJobFailure::FileUnreadable;
  }
  list += download.extraData;
  return worker.writeFlashRequest(port, proto, list);
}

}  // namespace jobs
