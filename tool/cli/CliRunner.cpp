#include "CliRunner.h"

#include "HexDump.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>
#include <cstdio>

CliRunner::CliRunner(CliRequest request, QObject *parent)
    : QObject(parent), request_(std::move(request)), progress_(stderr, isatty(STDERR_FILENO) != 0) {
  WorkObject *worker = controller_.workObject();
  connect(worker, &WorkObject::onMessage, this, &CliRunner::onMessage);
  connect(worker, &WorkObject::onProgress, this,
          [this](const QString &hint, qint64 done, qint64 total) {
            progress_.step(hint, done, total);
          });
  connect(worker, &WorkObject::onJobResult, this, &CliRunner::onJobResult);
  connect(
      worker, &WorkObject::onReadFlashFinished, this,
      [this](bool, KxReadFlashParameters, QByteArray received) { onReadFlashFinished(received); });
  connect(&stopSignals_, &StopSignals::received, this, &CliRunner::interrupt);
}

void CliRunner::start() {
  request_.job->start(controller_, request_);
  // Requests run one after another in the worker thread: a call queued
  // behind this one runs once it has ended, when all its signals are on
  // their way here, and the finish it queues comes after them.
  QMetaObject::invokeMethod(
      controller_.workObject(),
      [this] { QMetaObject::invokeMethod(this, &CliRunner::finish, Qt::QueuedConnection); },
      Qt::QueuedConnection);
}

void CliRunner::onMessage(const QString &message) {
  // A Cancel before the port opened is undone by the open: repeat it.
  if (interrupted_) interrupt();
  progress_.show(message);
}

void CliRunner::onJobResult(const KxJobResult &result) {
  // A list job reports its inner write first: only the job's own counts.
  if (result.job == request_.job->request) succeeded_ = result.succeeded();
}

void CliRunner::onReadFlashFinished(const QByteArray &received) {
  // The data follows its result.
  if (succeeded_) succeeded_ = saveReadData(received);
}

bool CliRunner::saveReadData(const QByteArray &received) {
  progress_.finish();
  if (request_.outputFile.isEmpty()) {
    hexDumpInPieces(received, request_.read.parameter, [](const QByteArray &piece) {
      std::fwrite(piece.constData(), 1, static_cast<size_t>(piece.size()), stdout);
    });
    std::fflush(stdout);
    return true;
  }
  QFile file(request_.outputFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(received) != received.size() || !file.flush()) {
    progress_.show(QStringLiteral("quorvel-cli: cannot write %1: %2")
                       .arg(request_.outputFile, file.errorString()));
    return false;
  }
  progress_.show(
      QStringLiteral("Wrote %1 bytes to %2").arg(received.size()).arg(request_.outputFile));
  return true;
}

void CliRunner::finish() {
  progress_.finish();
  int status = kSuccess;
  if (!succeeded_) {
    // The outcome in quorvel-cli's words, after the worker's lines on the cause.
    status = interrupted_ ? kInterrupted : kFailed;
    const QString outcome = interrupted_ ? QStringLiteral("interrupted") : QStringLiteral("failed");
    progress_.show(
        QStringLiteral("quorvel-cli: %1 %2").arg(QString::fromLatin1(request_.job->name), outcome));
  }
  QCoreApplication::exit(status);
}

void CliRunner::interrupt() {
  interrupted_ = true;
  MV_Proto_SetWorkEnabled(controller_.workObject()->handle(), 0);
}

int runCliJob(const CliRequest &request) {
  if (request.job->runAlone != nullptr) return request.job->runAlone(request);
  CliRunner runner(request);
  runner.start();
  return QCoreApplication::exec();
}
