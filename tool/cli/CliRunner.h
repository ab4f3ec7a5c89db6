// Runs one parsed request through the worker: its messages and steps become
// output, its result the exit status.
#pragma once

#include "CliOptions.h"
#include "CliProgress.h"
#include "StopSignals.h"
#include "WorkController.h"

#include <QObject>

class CliRunner : public QObject {
  Q_OBJECT

 public:
  enum ExitStatus {
    kSuccess = 0,
    kFailed = 1,
    kUsage = 2,
    kInterrupted = StopSignals::kInterruptedStatus
  };

  explicit CliRunner(CliRequest request, QObject *parent = nullptr);

  // Starts the job; the event loop's exit code is the exit status.
  void start();

 private:
  void onMessage(const QString &message);
  void onJobResult(const KxJobResult &result);
  void onReadFlashFinished(const QByteArray &received);
  void finish();
  void interrupt();
  bool saveReadData(const QByteArray &received);

  const CliRequest request_;
  WorkController controller_;
  CliProgress progress_;
  StopSignals stopSignals_;
  bool succeeded_ = false;
  bool interrupted_ = false;
};

// Runs the request's job, by itself or through the worker; the exit status.
int runCliJob(const CliRequest &request);
