// Shows the worker's message lines and transfer steps. On a terminal, the
// steps of a transfer share one live line with the transfer rate and the
// time left, in place of their message lines. Elsewhere every message is a
// line of its own, but of a transfer's step lines only the first, the last
// and at most one a second between them: a log of an 8 MiB write stays
// readable.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

class CliProgress {
 public:
  static constexpr qint64 kLogIntervalMs = 1000;

  CliProgress(std::FILE *stream, bool live);

  // A step of a transfer: done of total bytes. The worker's next message
  // line is the same step as text.
  void step(const QString &hint, qint64 done, qint64 total);
  void show(const QString &message);
  // Ends the transfer shown: closes a live line, or prints the step line
  // held back, so that what follows starts on a line of its own.
  void finish();

 private:
  void showLive(const QString &hint, qint64 done, qint64 total);
  void writeLine(const QString &line);

  std::FILE *stream_;
  const bool live_;
  bool inTransfer_ = false;
  bool stepLineDue_ = false;  // the next message is the step's own line
  QString hint_;
  qint64 lastDone_ = 0;
  QElapsedTimer started_;
  // Without a terminal: whether the due step line is printed, when a step
  // line was last printed, and the newest one not printed.
  bool printStepLine_ = false;
  QElapsedTimer lastPrinted_;
  QString heldLine_;
};
