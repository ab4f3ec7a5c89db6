#include "CliProgress.h"

#include <QRegularExpression>

namespace {

// The worker's progress lines: a hint, then the percentage done.
const QRegularExpression kProgressLine(QStringLiteral("^(.*?)(\\d+\\.\\d\\d)%$"));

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

CliProgress::CliProgress(std::FILE *stream, bool live, QHash<QString, qint64> sizes)
    : stream_(stream), live_(live), sizes_(std::move(sizes)) {}

void CliProgress::show(const QString &message) {
  if (live_) {
    const QRegularExpressionMatch match = kProgressLine.match(message);
    if (match.hasMatch()) {
      showLive(match.captured(1), match.captured(2).toDouble());
      return;
    }
  }
  finish();
  writeLine(message + QLatin1Char('\n'));
}

void CliProgress::finish() {
  if (!lineOpen_) return;
  writeLine(QStringLiteral("\n"));
  lineOpen_ = false;
}

void CliProgress::showLive(const QString &hint, double percent) {
  // A new transfer starts with a new hint or a percentage that went back.
  if (!lineOpen_ || hint != hint_ || percent < lastPercent_) {
    finish();
    hint_ = hint;
    started_.start();
  }
  lastPercent_ = percent;

  QString line = QStringLiteral("\r\033[K") + hint + QString::asprintf("%6.2f%%", percent);
  const qint64 total = sizes_.value(hint, -1);
  const qint64 elapsedMs = started_.elapsed();
  if (total > 0 && percent > 0 && elapsedMs > 0) {
    const double done = total * percent / 100.0;
    const double rate = done * 1000.0 / static_cast<double>(elapsedMs);
    const qint64 left = static_cast<qint64>((total - done) / rate + 0.5);
    line += QStringLiteral("  ") + byteRateText(rate) + QStringLiteral("  ") +
            durationText(left) + QStringLiteral(" left");
  }
  writeLine(line);
  lineOpen_ = true;
}

void CliProgress::writeLine(const QString &line) {
  const QByteArray bytes = line.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream_);
  std::fflush(stream_);
}
