/*
 * Carries out the pacing that the header describes with one held slot. A step either goes out now
 * or overwrites the held numbers and line, and finish flushes that slot.
 */
#include "TransferProgress.h"

#include "WorkObject.h"

#include <utility>

namespace jobs {

TransferProgress::TransferProgress(WorkObject &worker, QString hint)
    : worker_(worker), hint_(std::move(hint)) {}

void TransferProgress::step(quint64 done, quint64 total) { step(done, total, QString()); }

void TransferProgress::step(quint64 done, quint64 total, const QString &line) {
  // For example, with steps at 0, 20 and 40 ms, the first goes out and the third overwrites the
  // second in the held slot. finish then delivers it, unless a step at 50 ms or later goes out
  // first and clears it.
  if (lastDelivery_.isValid() && lastDelivery_.elapsed() < kIntervalMs) {
    // Only the numbers when there is no line yet: it is made when the step
    // goes out.
    held_ = true;
    heldDone_ = done;
    heldTotal_ = total;
    heldLine_ = line;
    return;
  }
  deliver(done, total, line);
}

void TransferProgress::finish() {
  if (held_) deliver(heldDone_, heldTotal_, heldLine_);
}

void TransferProgress::deliver(quint64 done, quint64 total, const QString &line) {
  held_ = false;
  lastDelivery_.start();
  emit worker_.onProgress(hint_, static_cast<qint64>(done), static_cast<qint64>(total));
  // For example, hint "Reading..." with 512 of 2048 bytes gives "Reading...25.00%". A line that
  // the caller supplied is used as it stands.
  emit worker_.onMessage(
      !line.isEmpty() ? line
                      : hint_ + QString::asprintf("%.2f%%", static_cast<double>(done) * 100.0 /
                                                                static_cast<double>(total)));
}

}  // namespace jobs
