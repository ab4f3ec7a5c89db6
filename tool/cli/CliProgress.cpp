/*
 * Formats transfer steps and worker messages. step records the state of a transfer, show then
 * decides what the matching message line becomes, and finish closes the transfer before other
 * output. A new hint or a count that falls starts a new transfer, which first finishes the
 * previous one. In live mode showLive redraws one terminal line with the percentage, the rate and
 * the time left. Otherwise step only decides whether the next show prints its step line or keeps
 * it as the newest unprinted one.
 */
#include "CliProgress.h"

namespace {

QString byteRateText(double bytesPerSecond) {
  if (bytesPerSecond >= 1024.0 * 1024.0)
    return QString::asprintf("%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
  if (bytesPerSecond >= 1024.0) return QString::asprintf("%.1f KiB/s", bytesPerSecond / 1024.0);
  return QString::asprintf("%.0f B/s", bytesPerSecond);
}

QString durationText(qint64 seconds) {
  return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

}  // namespace

CliProgress::CliProgress(std::FILE *stream, bool live) : stream_(stream), live_(live) {}

void CliProgress::step(const QString &hint, qint64 done, qint64 total) {
  // A new transfer starts with a new hint or a count that went back.
  const bool first = !inTransfer_ || hint != hint_ || done < lastDone_;
  if (first) {
    finish();
    hint_ = hint;
    started_.start();
  }
  inTransfer_ = true;
  lastDone_ = done;
  stepLineDue_ = true;
  if (live_) {
    showLive(hint, done, total);
  } else {
    // The first step line of a transfer is printed, and after that one each time kLogIntervalMs
    // has passed since the last printed line; the others wait in heldLine_ for finish.
    printStepLine_ = first || lastPrinted_.elapsed() >= kLogIntervalMs;
  }
}

void CliProgress::showLive(const QString &hint, qint64 done, qint64 total) {
  const double percent = total > 0 ? static_cast<double>(done) * 100.0 / total : 0.0;
  QString line = QStringLiteral("\r\033[K") + hint + QString::asprintf("%6.2f%%", percent);
  const qint64 elapsedMs = started_.elapsed();
  if (done > 0 && elapsedMs > 0) {
    const double rate = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
    // Example: 524288 bytes done after 2000 ms gives 262144 B/s ("256.0 KiB/s"); with 8388608
    // bytes in total, (8388608 - 524288) / 262144 is 30 s, shown as "0:30 left".
    const qint64 left = static_cast<qint64>(static_cast<double>(total - done) / rate + 0.5);
    line += QStringLiteral("  ") + byteRateText(rate) + QStringLiteral("  ") + durationText(left) +
            QStringLiteral(" left");
  }
  writeLine(line);
}

void CliProgress::show(const QString &message) {
  if (stepLineDue_) {
    stepLineDue_ = false;
    if (live_) return;  // the live line shows it already
    if (!printStepLine_) {
      heldLine_ = message;
      return;
    }
    heldLine_.clear();
    lastPrinted_.start();
    writeLine(message + QLatin1Char('\n'));
    return;
  }
  finish();
  writeLine(message + QLatin1Char('\n'));
}

void CliProgress::finish() {
  if (!inTransfer_) return;
  inTransfer_ = false;
  if (live_) {
    writeLine(QStringLiteral("\n"));
  } else if (!heldLine_.isEmpty()) {
    writeLine(heldLine_ + QLatin1Char('\n'));
    heldLine_.clear();
  }
}

void CliProgress::writeLine(const QString &line) {
  const QByteArray bytes = line.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream_);
  std::fflush(stream_);
}
