// Puts a boot loader into a bare chip through the chip's own serial
// in-system programming; the downloader says every step itself.
#include "AppRelativePath.h"
#include "BootCpuTypes.h"
#include "JobSteps.h"
#include "Jobs.h"
#include "TransferProgress.h"
#include "WorkObject.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace jobs {

namespace {

// A downloader's lines on their way to the front ends: each percentage line
// goes with its step, both paced as a transfer's are; any other line goes
// at once, after the step held back.
class BootLines {
 public:
  BootLines(WorkObject &worker, const QString &hint) : worker_(worker), progress_(worker, hint) {}

  static void message(const char *text, const void *context) {
    static_cast<BootLines *>(const_cast<void *>(context))->line(text);
  }
  static void step(uint64_t done, uint64_t total, const void *context) {
    auto *self = static_cast<BootLines *>(const_cast<void *>(context));
    self->stepDue_ = true;
    self->done_ = done;
    self->total_ = total;
  }

  // A download that stops after a percentage line says nothing more: its
  // last step must still show how far it came.
  void finish() { progress_.finish(); }

 private:
  void line(const char *text) {
    if (stepDue_) {
      stepDue_ = false;
      progress_.step(done_, total_, QString::fromUtf8(text));
      return;
    }
    progress_.finish();
    worker_.onDownloadBootMessage(text, &worker_);
  }

  WorkObject &worker_;
  TransferProgress progress_;
  bool stepDue_ = false;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
};

}  // namespace

KxJobFailure downloadBoot(WorkObject &worker, const KxIOPortConfiguration &port,
                          const KxProtoParameters &proto, const KxDownloadBootParameters &boot) {
  const QString path = resolveAppRelativePath(boot.bootFile);
  QByteArray image;
  if (!readFileToSend(worker, path, WorkObject::tr("Unable Open File") + QLatin1Char(' '),
                      &image)) {
    return KxJobFailure::FileUnreadable;
  }

  return onOpenedPort(worker, port, proto, [&] {
    QElapsedTimer timer;
    timer.start();
    const BootCpuType *cpu = findBootCpuType(boot.cpuType);
    if (cpu == nullptr) return KxJobFailure::UnknownCpuType;
    BootLines lines(worker, QFileInfo(path).fileName() + QStringLiteral("..."));
    const bool downloaded = cpu->download(
        worker.handle(), reinterpret_cast<const uint8_t *>(image.constData()),
        static_cast<size_t>(image.size()), nullptr, BootLines::message, &lines, BootLines::step);
    lines.finish();
    if (!downloaded) return KxJobFailure::BootDownloadFailed;
    emit worker.onMessage(WorkObject::tr("Download Success") + QLatin1Char(' ') +
                          WorkObject::usedTimeText(timer.elapsed()));
    return KxJobFailure::None;
  });
}

}  // namespace jobs
