// Shows the worker's message lines. On a terminal, progress lines
// ("name.bin...12.50%") share one live line with the transfer rate and the
// time left; elsewhere every message is a line of its own.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <cstdio>

class CliProgress {
 public:
  // sizes: bytes of each transfer by the hint the worker shows for it.
  CliProgress(std::FILE *stream, bool live, QHash<QString, qint64> sizes);

  void show(const QString &message);
  // Ends a live line, so that what follows starts on a line of its own.
  void finish();

 private:
  void showLive(const QString &hint, double percent);
  void writeLine(const QString &line);

  std::FILE *stream_;
  const bool live_;
  const QHash<QString, qint64> sizes_;
  bool lineOpen_ = false;
  QString hint_;
  double lastPercent_ = 0;
  QElapsedTimer started_;
};
