// Shows the worker's message lines and transfer steps. On a terminal, the
// steps of a transfer share one live line with the transfer rate and the
// time left, in place of their message lines; elsewhere every message is a
// line of its own.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

class CliProgress {
 public:
  CliProgress(std::FILE *stream, bool live);

  // A step of a transfer: done of total bytes. The worker's next message
  // line is the same step as text.
  void step(const QString &hint, qint64 done, qint64 total);
  void show(const QString &message);
  // Ends a live line, so that what follows starts on a line of its own.
  void finish();

 private:
  void writeLine(const QString &line);

  std::FILE *stream_;
  const bool live_;
  bool lineOpen_ = false;
  bool stepLineDue_ = false;
  QString hint_;
  qint64 lastDone_ = 0;
  QElapsedTimer started_;
};
