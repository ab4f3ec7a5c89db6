/*
 * Routes SIGINT and SIGTERM through a self-pipe. The handler writes one byte, a QSocketNotifier on
 * the read end wakes the event loop, and the loop empties the pipe and emits received.
 */
#include "StopSignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalled = 0;

extern "C" void onStopSignal(int) {
  // signalled is never reset, so any signal after the first exits at once with status 130.
  if (signalled) _exit(StopSignals::kInterruptedStatus);
  signalled = 1;
  const char byte = 1;
  if (write(signalPipe[1], &byte, 1) < 0) {
    // Nothing to do: the first signal already woke the loop.
  }
}

bool installSignalPipe() {
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return true;
}

}  // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent) {
  if (!installSignalPipe()) return;
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    drain();
    emit received();
  });
}

StopSignals::~StopSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void StopSignals::drain() {
  char bytes[16];
  // The read end is non-blocking, so the loop stops as soon as the pipe is empty instead of
  // waiting.
  while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
}
