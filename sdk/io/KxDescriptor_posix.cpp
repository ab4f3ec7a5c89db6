#include "io/KxDescriptor_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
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
  if (interruptFd_.load() >= 0) ::close(interruptFd_.load());
}

namespace {

int NewEventFd() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// Leaves an eventfd unreadable.
void Drain(int fd) {
  uint64_t pending;
  while (::read(fd, &pending, sizeof pending) > 0) {
  }
}

void Signal(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  // Only fails when the counter is about to overflow: it is readable anyway.
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace

bool KxDescriptor_posix::Adopt(int fd) { return Take(fd, false); }

bool KxDescriptor_posix::AdoptBlockingSocket(int fd) { return Take(fd, true); }

bool KxDescriptor_posix::Take(int fd, bool blocking) {
  std::unique_lock<std::shared_mutex> lock(closeMutex_);
  if (fd_.load() >= 0) ::close(fd_.exchange(-1));
  for (std::atomic<int> *event : {&wakeFd_, &interruptFd_}) {
    if (event->load() < 0)
      event->store(NewEventFd());
    else
      Drain(event->load());
  }
  const int flags = ::fcntl(fd, F_GETFL);
  const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  if (wakeFd_.load() < 0 || interruptFd_.load() < 0 || flags < 0 ||
      (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_.store(fd);
  blockingSocket_.store(blocking);
  closing_.store(false);
  return true;
}

void KxDescriptor_posix::Wake() {
  const int wake = wakeFd_.load();
  if (wake < 0) return;
  Signal(wake);
  if (!blockingSocket_.load()) return;
  // Shared, like a use: the number cannot be closed and given out again
  // meanwhile. A Close waiting for the uses has already woken them, so this
  // never waits on a receive. An unconnected socket reports ENOTCONN but is
  // shut down all the same.
  std::shared_lock<std::shared_mutex> lock(closeMutex_);
  const int fd = fd_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RD);
}

void KxDescriptor_posix::Interrupt() { Signal(interruptFd_.load()); }

void KxDescriptor_posix::Close() {
  closing_.store(true);
  Wake();
  std::unique_lock<std::shared_mutex> lock(closeMutex_);
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

KxDescriptor_posix::Use::operator bool() const {
  if (Fd() >= 0 && !owner_.closing_.load()) return true;
  errno = EBADF;
  return false;
}

KxDescriptor_posix::Ready KxDescriptor_posix::Use::Poll(short events, uint64_t deadlineMs,
                                                        short *revents, bool interruptible) const {
  pollfd fds[3] = {{Fd(), events, 0},
                   {owner_.wakeFd_.load(), POLLIN, 0},
                   {owner_.interruptFd_.load(), POLLIN, 0}};
  for (;;) {
    int timeout = -1;
    if (deadlineMs != kNoDeadline) {
      const uint64_t now = NowMs();
      const uint64_t left = now >= deadlineMs ? 0 : deadlineMs - now;
      timeout = static_cast<int>(std::min<uint64_t>(left, INT_MAX));
    }
    const int r = ::poll(fds, interruptible ? 3 : 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Ready::kFailed;
    }
    if (fds[1].revents != 0) return Ready::kWoken;
    if (interruptible && fds[2].revents != 0) {
      // Taken by the wait it ended, so that later waits run their course.
      Drain(fds[2].fd);
      return Ready::kWoken;
    }
    if (fds[0].revents != 0) {
      if (revents != nullptr) *revents = fds[0].revents;
      return Ready::kReady;
    }
    if (timeout == 0) return Ready::kTimedOut;
  }
}

}  // namespace morvane
