#include "io/AsyncFileIOBase_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/debug.h"

namespace morvane {

using Ready = KxDescriptor_posix::Ready;

void AsyncFileIOBase_posix::BaseClose() {
  SetReadCanceled(true);
  device_.Wake();
  StopReceiveThreads();
  device_.Close();
}

int32_t AsyncFileIOBase_posix::BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  KxDescriptor_posix::Use use(device_);
  if (!use) {
    DebugPrint("Write failed on error %d\r\n", errno);
    return -1;
  }
  const uint64_t deadline = NowMs() + timeout;
  int32_t written = 0;
  for (;;) {
    if (written >= count) return written;
    const ssize_t n = ::write(use.Fd(), bytes + written, static_cast<size_t>(count - written));
    if (n > 0) {
      written += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      DebugPrint("Write failed on error %d\r\n", errno);
      // What already went stays reported, so the caller does not send it again.
      return written > 0 ? written : -1;
    }
    // The device takes no more for now: wait for room.
    while (IsOpened()) {
      if (NowMs() >= deadline) {
        DebugPrint("Write canceled on timeout %d. Writted bytes %d.\r\n", static_cast<int>(timeout),
                   written);
        return written;
      }
      if (IsWriteCanceled()) {
        DebugPrint("Write canceled by application. Writted bytes %d.\r\n", written);
        return written;
      }
      const Ready ready = use.Wait(POLLOUT, deadline);
      if (ready == Ready::kReady) break;
      if (ready == Ready::kWoken) {
        DebugPrint("Write exit on closed\r\n");
        return -1;
      }
      if (ready == Ready::kFailed) {
        DebugPrint("Write failed on error %d\r\n", errno);
        return -1;
      }
    }
    if (!IsOpened()) {
      DebugPrint("Write exit on closed\r\n");
      return -1;
    }
  }
}

int32_t AsyncFileIOBase_posix::FailRead(const char *format, int value) {
  DebugPrint(format, value);
  SetFaulted(true);
  return -1;
}

int32_t AsyncFileIOBase_posix::BaseRead(uint8_t *buffer, int32_t count, uint32_t) {
  KxDescriptor_posix::Use use(device_);
  if (!use) return FailRead("Read failed on error %d\r\n", errno);
  while (IsOpened() && !IsReadCanceled()) {
    short revents = 0;
    const Ready ready = use.Wait(POLLIN, KxDescriptor_posix::kNoDeadline, &revents);
    if (ready == Ready::kWoken) break;  // a close: it has canceled reads first
    if (ready == Ready::kFailed) return FailRead("Read failed on error %d\r\n", errno);
    const ssize_t n = ::read(use.Fd(), buffer, static_cast<size_t>(count));
    if (n > 0) return static_cast<int32_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR)
      return FailRead("Read failed on error %d\r\n", errno);
    // End of file on a hung-up device (a pseudo-terminal whose other side
    // closed, a pipe whose writer went): the device is gone.
    if (n == 0 && (revents & (POLLHUP | POLLERR)) != 0)
      return FailRead("Read failed on error %d\r\n", ENODEV);
    // A terminal in non-blocking raw mode may find no bytes after all.
    if (n == 0) return 0;
  }
  if (IsReadCanceled()) {
    DebugPrint("Read canceled by application. Readed bytes %d.\r\n", 0);
    return 0;
  }
  DebugPrint("Read exit on closed\r\n");
  SetFaulted(true);
  return -1;
}

}  // namespace morvane
