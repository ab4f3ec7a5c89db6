// The steps of one transfer as the front ends get them: a step is a
// formatted line and two queued signals, and a window on a fast link takes
// a few tens of microseconds. The first step goes out at once, later ones
// at most every kInterval; the newest held back goes out when its time
// comes or when the transfer ends, so the last step is always shown.
#pragma once

#include <QElapsedTimer>
#include <QString>

class WorkObject;

namespace jobs {

class TransferProgress {
 public:
  // About 20 a second: a live line still looks smooth.
  static constexpr qint64 kIntervalMs = 50;

  TransferProgress(WorkObject &worker, QString hint);

  // done of total bytes are through.
  void step(quint64 done, quint64 total);
  // The same with the line that shows it made by the caller (a boot
  // downloader's own percentage text).
  void step(quint64 done, quint64 total, const QString &line);
  // Delivers the step held back, if any; call it before the line that ends
  // the transfer.
  void finish();

 private:
  void deliver(quint64 done, quint64 total, const QString &line);

  WorkObject &worker_;
  const QString hint_;
  QElapsedTimer lastDelivery_;  // invalid until the first step went out
  bool held_ = false;
  quint64 heldDone_ = 0;
  quint64 heldTotal_ = 0;
  QString heldLine_;  // empty: the line is made from the numbers
};

}  // namespace jobs
