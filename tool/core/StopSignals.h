// SIGINT and SIGTERM as a Qt signal, so that a front end ends its work as
// it would on the user's own request. The handlers only write to a pipe
// that the event loop watches: the SDK may not be called from a signal
// handler. A second signal ends the process at once, in case the first
// one's orderly end is stuck.
#pragma once

#include <QObject>
#include <QSocketNotifier>

class StopSignals : public QObject {
  Q_OBJECT

 public:
  // The exit status of a process that a second signal ends: the shell's
  // code for a command interrupted by SIGINT (128 + 2).
  static constexpr int kInterruptedStatus = 130;

  // Installs the handlers; one object a process.
  explicit StopSignals(QObject *parent = nullptr);
  // Gives both signals back their default action.
  ~StopSignals() override;

 signals:
  void received();

 private:
  void drain();

  QSocketNotifier *notifier_ = nullptr;
};
