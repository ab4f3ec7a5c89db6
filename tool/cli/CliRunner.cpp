#include "CliRunner.h"

#include "HexDump.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM reach the event loop through a pipe: the SDK may not
// be called from a signal handler. A second signal ends the process at once.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalled = 0;

extern "C" void onSignal(int) {
  if (signalled) _exit(CliRunner::kInterrupted);
  signalled = 1;
  const char byte = 1;
  if (write(signalPipe[1], &byte, 1) < 0) {
    // Nothing to do: the first signal already woke the loop.
  }
}

bool installSignalPipe() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return true;
}

}  // namespace

CliRunner::CliRunner(CliRequest request, QObject *parent)
    : QObject(parent),
      request_(std::move(request)),
      progress_(stderr, isatty(STDERR_FILENO) != 0, request_.transferSizes) {
  WorkObject *worker = controller_.workObject();
  connect(worker, &WorkObject::onMessage, this, &CliRunner::onMessage);
  connect(worker, &WorkObject::onReadFlashFinished, this,
          [this](bool result, KxReadFlashParameters, QByteArray received) {
            onReadFlashFinished(result, received);
          });
  if (installSignalPipe()) {
    signals_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, &CliRunner::interrupt);
  }
}

CliRunner::~CliRunner() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void CliRunner::start() {
  const CliRequest &r = request_;
  WorkObject *worker = controller_.workObject();
  switch (r.job) {
    case CliJob::Test:
      connect(worker, &WorkObject::onCommunicationTestFinished, this, &CliRunner::finish);
      emit controller_.doCommunicationTest(r.port, r.proto);
      break;
    case CliJob::Clear:
      connect(worker, &WorkObject::onClearParametersFinished, this, &CliRunner::finish);
      emit controller_.doClearParameters(r.port, r.proto);
      break;
    case CliJob::StopAtBoot:
      connect(worker, &WorkObject::onStopAtBootFinished, this, &CliRunner::finish);
      emit controller_.doStopAtBoot(r.port, r.proto);
      break;
    case CliJob::ReadFlash:
      // Ends through onReadFlashFinished, which carries the data.
      emit controller_.doReadFlash(r.port, r.proto, r.read);
      break;
    case CliJob::UpdateProgram:
      connect(worker, &WorkObject::onUpdateProgramFinished, this, &CliRunner::finish);
      emit controller_.doUpdateProgram(r.port, r.proto, r.update);
      break;
    case CliJob::Write:
      // The window's jobs reach doWriteFlash through their own requests;
      // here it is the request itself, queued like the others.
      connect(worker, &WorkObject::onWriteFlashFinished, this, &CliRunner::finish);
      QMetaObject::invokeMethod(
          worker, [worker, r] { worker->doWriteFlash(r.port, r.proto, r.entries); },
          Qt::QueuedConnection);
      break;
    case CliJob::Fonts:
      connect(worker, &WorkObject::onDownloadFontsFinished, this, &CliRunner::finish);
      emit controller_.doDownloadFonts(r.port, r.proto, r.entries);
      break;
  }
}

bool CliRunner::isSuccessLine(const QString &message) const {
  switch (request_.job) {
    case CliJob::Test:
      return message.startsWith(QLatin1String("Find Printer "));
    case CliJob::Clear:
      return message == QLatin1String("Clear Successful");
    case CliJob::StopAtBoot:
      return message == QLatin1String("Stoped at boot");
    case CliJob::ReadFlash:
      return false;  // the finished signal carries the result
    case CliJob::UpdateProgram:
      return message.startsWith(QLatin1String("Update Success "));
    case CliJob::Write:
    case CliJob::Fonts:
      return message.startsWith(QLatin1String("All Download Success "));
  }
  return false;
}

void CliRunner::onMessage(const QString &message) {
  // A Cancel before the port opened is undone by the open: repeat it.
  if (interrupted_) interrupt();
  if (isSuccessLine(message)) succeeded_ = true;
  progress_.show(message);
}

void CliRunner::onReadFlashFinished(bool result, const QByteArray &received) {
  succeeded_ = result && saveReadData(received);
  finish();
}

bool CliRunner::saveReadData(const QByteArray &received) {
  progress_.finish();
  if (request_.outputFile.isEmpty()) {
    const QByteArray dump = hexDump(received, request_.read.parameter).toLocal8Bit();
    std::fwrite(dump.constData(), 1, static_cast<size_t>(dump.size()), stdout);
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
  progress_.show(QStringLiteral("Wrote %1 bytes to %2")
                     .arg(received.size())
                     .arg(request_.outputFile));
  return true;
}

void CliRunner::finish() {
  progress_.finish();
  int status = kSuccess;
  if (!succeeded_) {
    // The worker reports no line of its own when a transfer stops early.
    status = interrupted_ ? kInterrupted : kFailed;
    progress_.show(QStringLiteral("quorvel-cli: %1 %2")
                       .arg(request_.jobName, interrupted_ ? QStringLiteral("interrupted")
                                                           : QStringLiteral("failed")));
  }
  QCoreApplication::exit(status);
}

void CliRunner::interrupt() {
  if (signals_ != nullptr) {
    char drain[16];
    while (read(signalPipe[0], drain, sizeof drain) > 0) {
    }
  }
  interrupted_ = true;
  MV_Proto_SetWorkEnabled(controller_.workObject()->handle(), 0);
}
