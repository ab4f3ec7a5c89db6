#include "io/KxDescriptor_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

#include "platform/clock.h"

namespace morvane {

KxDescriptor_posix::~KxDescriptor_posix() {
  if (fd_.load() >= 0) ::close(fd_.load());
  if (wakeFd_.load() >= 0) ::close(wakeFd_.load());
}

bool KxDescriptor_posix::Adopt(int fd) {
  std::unique_lock<std::shared_mutex> lock(closeMutex_);
  if (fd_.load() >= 0) ::close(fd_.exchange(-1));
  if (wakeFd_.load() < 0) {
    wakeFd_.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  } else {
    uint64_t pending;
    while (::read(wakeFd_.load(), &pending, sizeof pending) > 0) {
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (wakeFd_.load() < 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_.store(fd);
  return true;
}

void KxDescriptor_posix::Wake() {
  const int wake = wakeFd_.load();
  if (wake < 0) return;
  const uint64_t one = 1;
  // Only fails when the counter is about to overflow: it is readable anyway.
  [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
}

void KxDescriptor_posix::Close() {
  Wake();
  std::unique_lock<std::shared_mutex> lock(closeMutex_);
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

KxDescriptor_posix::Use::operator bool() const {
  if (Fd() >= 0) return true;
  errno = EBADF;
  return false;
}

KxDescriptor_posix::Ready KxDescriptor_posix::Use::Wait(short events, uint64_t deadlineMs,
                                                        short *revents) const {
  pollfd fds[2] = {{Fd(), events, 0}, {owner_.wakeFd_.load(), POLLIN, 0}};
  for (;;) {
    int timeout = -1;
    if (deadlineMs != kNoDeadline) {
      const uint64_t now = NowMs();
      timeout = now >= deadlineMs ? 0 : static_cast<int>(std::min<uint64_t>(deadlineMs - now, INT_MAX));
    }
    const int r = ::poll(fds, 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Ready::kFailed;
    }
    if (fds[1].revents != 0) return Ready::kWoken;
    if (fds[0].revents != 0) {
      if (revents != nullptr) *revents = fds[0].revents;
      return Ready::kReady;
    }
    if (timeout == 0) return Ready::kTimedOut;
  }
}

}  // namespace morvane
