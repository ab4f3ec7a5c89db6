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
  if (!live_) return;
  // A new transfer starts with a new hint or a count that went back.
  if (!lineOpen_ || hint != hint_ || done < lastDone_) {
    finish();
    hint_ = hint;
    started_.start();
  }
  lastDone_ = done;

  const double percent = total > 0 ? static_cast<double>(done) * 100.0 / total : 0.0;
  QString line = QStringLiteral("\r\033[K") + hint + QString::asprintf("%6.2f%%", percent);
  const qint64 elapsedMs = started_.elapsed();
  if (done > 0 && elapsedMs > 0) {
    const double rate = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
    const qint64 left = static_cast<qint64>(static_cast<double>(total - done) / rate + 0.5);
    line += QStringLiteral("  ") + byteRateText(rate) + QStringLiteral("  ") +
            durationText(left) + QStringLiteral(" left");
  }
  writeLine(line);
  lineOpen_ = true;
  stepLineDue_ = true;
}

void CliProgress::show(const QString &message) {
  if (stepLineDue_) {
    stepLineDue_ = false;  // the live line shows it already
    return;
  }
  finish();
  writeLine(message + QLatin1Char('\n'));
}

void CliProgress::finish() {
  if (!lineOpen_) return;
  writeLine(QStringLiteral("\n"));
  lineOpen_ = false;
}

void CliProgress::writeLine(const QString &line) {
  const QByteArray bytes = line.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream_);
  std::fflush(stream_);
}
