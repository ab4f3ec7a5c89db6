/*
 * Opens a device node, takes an exclusive non-blocking flock on it, attaches the descriptor and
 * reports the port opened. When a receive thread cannot be started, the transport is released
 * again and the port is reported closed.
 */
#include "io/KxDeviceIO_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/debug.h"

namespace morvane {

int KxDeviceIO_posix::OpenExclusive(const std::string &path, int access) {
  const int fd = ::open(path.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    DebugPrint("open(%s) failed: errno %d", path.c_str(), errno);
    return -1;
  }
  // LOCK_NB makes a lock held elsewhere fail at once instead of blocking.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    DebugPrint("flock(%s) failed: errno %d", path.c_str(), errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool KxDeviceIO_posix::OpenDevice(const std::string &path, int access, int32_t chunkSize) {
  const int fd = OpenExclusive(path, access);
  return fd >= 0 && AttachDevice(fd) && ReportOpened(chunkSize);
}

bool KxDeviceIO_posix::ReportOpened(int32_t chunkSize) {
  SetOpened(true);
  if (chunkSize > 0 && !StartReceiveThread(chunkSize)) {
    BaseClose();
    SetOpened(false);
  }
  return IsOpened();
}

}  // namespace morvane
