/*
 * Implements the IPv4 socket's binding, options, time-outs and close over a KxDescriptor_posix.
 * CreateSocket hands a close-on-exec socket to the descriptor and resets the stored time-outs.
 * Every option goes through SetOption under a Use guard. The two time-outs are cached in atomics
 * so that subclasses can turn them into poll deadlines. Close cancels reads, wakes waiters, stops
 * the receive threads and only then closes the socket.
 */
#include "io/transports/KxSocketIO_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "platform/clock.h"

namespace morvane {

bool KxSocketIO_posix::CreateSocket(int type, bool blockingReceives) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  // The stored time-outs are zeroed even when socket() fails, matching a fresh socket, which has
  // none.
  receiveTimeout_.store(0);
  sendTimeout_.store(0);
  if (fd < 0) return false;
  return blockingReceives ? socket_.AdoptBlockingSocket(fd) : socket_.Adopt(fd);
}

void KxSocketIO_posix::BaseClose() {
  // The cancel flag is set before the wake so that a woken receive returns instead of waiting
  // again. The threads are stopped before the descriptor is closed under them.
  SetReadCanceled(true);
  socket_.Wake();
  StopReceiveThreads();
  socket_.Close();
}

bool KxSocketIO_posix::ParseAddress(const char *text, uint32_t *address) {
  if (text == nullptr || *text == '\0') {
    *address = htonl(INADDR_ANY);
    return true;
  }
  in_addr parsed{};
  // inet_pton accepts only dotted IPv4 text; names are not resolved here.
  if (::inet_pton(AF_INET, text, &parsed) != 1) return false;
  *address = parsed.s_addr;
  return true;
}

bool KxSocketIO_posix::Bind(const char *address, uint16_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (!ParseAddress(address, &local.sin_addr.s_addr)) {
    // errno is set so that a caller reading it sees a bad address rather than a stale value.
    errno = EINVAL;
    return false;
  }
  KxDescriptor_posix::Use use(socket_);
  return use && ::bind(use.Fd(), reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
}

bool KxSocketIO_posix::SetOption(int level, int name, const void *value, unsigned size) {
  KxDescriptor_posix::Use use(socket_);
  return use && ::setsockopt(use.Fd(), level, name, value, size) == 0;
}

bool KxSocketIO_posix::SetLinger(int32_t enable, int32_t seconds) {
  // The seconds are masked to 16 bits: 70000 becomes 4464.
  const linger value{enable != 0 ? 1 : 0, static_cast<int>(seconds & 0xFFFF)};
  return SetOption(SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

bool KxSocketIO_posix::SetReuseAddress(int32_t enable) {
  return SetIntOption(SOL_SOCKET, SO_REUSEADDR, enable != 0 ? 1 : 0);
}

bool KxSocketIO_posix::SetSendBufferSize(int32_t bytes) {
  return SetIntOption(SOL_SOCKET, SO_SNDBUF, bytes);
}

bool KxSocketIO_posix::SetReceiveBufferSize(int32_t bytes) {
  return SetIntOption(SOL_SOCKET, SO_RCVBUF, bytes);
}

bool KxSocketIO_posix::SetTimeout(int name, uint32_t milliseconds, std::atomic<uint32_t> *stored) {
  // Every read and write sets its time-out; the system is asked only for a
  // change (a fresh socket has none, like a stored 0).
  if (stored->load() == milliseconds && socket_.IsValid()) return true;
  timeval value{};
  // Example: 2500 ms gives tv_sec 2 and tv_usec 500000. The cache is updated only after the system
  // accepts, so it never holds a value that was not applied. With no valid socket the shortcut is
  // skipped and SetOption fails.
  value.tv_sec = static_cast<time_t>(milliseconds / 1000);
  value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
  if (!SetOption(SOL_SOCKET, name, &value, sizeof value)) return false;
  stored->store(milliseconds);
  return true;
}

bool KxSocketIO_posix::SetReceiveTimeout(uint32_t milliseconds) {
  return SetTimeout(SO_RCVTIMEO, milliseconds, &receiveTimeout_);
}

bool KxSocketIO_posix::SetSendTimeout(uint32_t milliseconds) {
  return SetTimeout(SO_SNDTIMEO, milliseconds, &sendTimeout_);
}

uint64_t KxSocketIO_posix::DeadlineAfter(uint32_t milliseconds) {
  // A time-out of 0 means no deadline at all, not an immediate one.
  return milliseconds == 0 ? KxDescriptor_posix::kNoDeadline : NowMs() + milliseconds;
}

}  // namespace morvane
