/*
 * Implements the TCP client on POSIX sockets. Connect resets state, and ConnectSocket creates the
 * socket, binds when asked and resolves the host. It then connects within the open's time-out,
 * checking SO_ERROR for the outcome, after which Connect starts the receive thread. Sends repeat
 * partial sends, waiting for writability until one shared deadline. Receives fill the read-ahead
 * buffer ahead_ with one recv and drain it through TakeAhead, with aheadBegin_ and aheadEnd_
 * marking the unread part. Close half-closes the write side and waits for the receive thread
 * before forcing the socket shut.
 */
#include "io/transports/KxTcpClientIO_posix.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/debug.h"

namespace morvane {

using Ready = KxDescriptor_posix::Ready;

namespace {

// A dotted address as it is, else the first IPv4 address of the name.
bool ResolveHost(const char *host, in_addr *address) {
  // A null or empty host fails at once; dotted addresses skip name lookup.
  if (host == nullptr || *host == '\0') return false;
  if (::inet_pton(AF_INET, host, address) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  // The hints limit results to IPv4 stream addresses, and only the first one found is used.
  const int error = ::getaddrinfo(host, nullptr, &hints, &found);
  if (error != 0 || found == nullptr) {
    DebugPrint("KxTcpClientIO_posix connect: host \"%s\" not resolved: %s", host,
               ::gai_strerror(error));
    return false;
  }
  *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

}  // namespace

bool KxTcpClientIO_posix::ConnectSocket(const char *localAddress, const char *host, uint16_t port,
                                        uint32_t timeout) {
  // The indices are reset so that bytes left from an earlier connection are never delivered. The
  // buffer is allocated once and kept across reconnects; a failed allocation fails the connect.
  aheadBegin_ = aheadEnd_ = 0;
  if (!ahead_) ahead_.reset(new (std::nothrow) uint8_t[kReadAhead]);
  if (!ahead_ || !CreateSocket(SOCK_STREAM, false)) return false;
  // Port 0 lets the system choose the local port.
  if (localAddress != nullptr && *localAddress != '\0' && !Bind(localAddress, 0)) {
    DebugPrint("KxTcpClientIO_posix connect: bind to %s failed with error: %d", localAddress,
               errno);
    return false;
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  if (!ResolveHost(host, &remote.sin_addr)) return false;
  KxDescriptor_posix::Use use(Socket());
  if (!use) return false;
  if (::connect(use.Fd(), reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0)
    return true;
  // EINTR is treated like EINPROGRESS: the connect goes on, and the wait below decides the
  // outcome.
  if (errno != EINPROGRESS && errno != EINTR) {
    DebugPrint("KxTcpClientIO_posix connect: connect failed with error: %d", errno);
    return false;
  }
  // An unreachable printer must not hold the caller for the system's two
  // minutes: the connect gets the open's time-out.
  const uint64_t deadline = timeout == 0 ? KxDescriptor_posix::kNoDeadline : NowMs() + timeout;
  const Ready ready = use.Wait(POLLOUT, deadline);
  // A close that wakes the wait, a failure and a time-out all fail the connect.
  if (ready != Ready::kReady) {
    DebugPrint("KxTcpClientIO_posix connect: not connected within %u ms", timeout);
    return false;
  }
  int error = 0;
  socklen_t size = sizeof error;
  // Writability alone does not mean connected; SO_ERROR carries the outcome, such as a refused
  // connection.
  if (::getsockopt(use.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  if (error != 0) DebugPrint("KxTcpClientIO_posix connect: connect failed with error: %d", error);
  return error == 0;
}

bool KxTcpClientIO_posix::Connect(const char *localAddress, const char *host, uint16_t port,
                                  uint32_t timeout) {
  ResetState();
  if (ConnectSocket(localAddress, host, port, timeout)) {
    // The port is marked open before the receive thread starts, and unmarked if the thread cannot
    // start.
    SetOpened(true);
    if (StartReceiveThread(kMaxChunk)) return true;
    SetOpened(false);
  }
  // Every failed path ends here, so no half-set-up socket stays attached.
  Socket().Close();
  return false;
}

int32_t KxTcpClientIO_posix::SocketSend(const uint8_t *bytes, int32_t count) {
  KxDescriptor_posix::Use use(Socket());
  // The deadline is taken once, so all partial sends share one time-out.
  const uint64_t deadline = SendDeadline();
  int32_t sent = 0;
  // Like a blocking send under a send time-out: everything, or what went
  // before the time-out.
  while (use && sent < count) {
    const ssize_t n =
        ::send(use.Fd(), bytes + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<int32_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) break;
    const Ready ready = use.Wait(POLLOUT, deadline);
    if (ready == Ready::kTimedOut) return sent;
    // A close that woke the wait is reported as ECANCELED in the debug line.
    if (ready == Ready::kWoken) errno = ECANCELED;
    if (ready != Ready::kReady) break;
  }
  // Example: with count 1000, if 600 bytes go before the time-out, 600 is returned. A count of 0
  // or below returns 0 without sending.
  if (sent >= count) return sent;
  DebugPrint("KxTcpClientIO_posix socket_send: send failed with error: %d\n", errno);
  // What already went stays reported, so the caller does not send it again.
  return sent > 0 ? sent : -1;
}

// The port is marked faulted so that the failure is not taken for a mere time-out.
int32_t KxTcpClientIO_posix::FailRecv(int error) {
  DebugPrint("KxTcpClientIO_posix socket_recv: recv failed with error: %d\n", error);
  SetFaulted(true);
  return -1;
}

int32_t KxTcpClientIO_posix::TakeAhead(uint8_t *buffer, int32_t size) {
  // Example: with 100 bytes buffered and size 30, 30 are copied and 70 remain for the next calls.
  const size_t n = std::min(aheadEnd_ - aheadBegin_, static_cast<size_t>(size));
  std::memcpy(buffer, ahead_.get() + aheadBegin_, n);
  aheadBegin_ += n;
  return static_cast<int32_t>(n);
}

int32_t KxTcpClientIO_posix::SocketRecv(uint8_t *buffer, int32_t size) {
  // A size of 0 or below returns 0 without touching the socket or the buffer.
  if (size <= 0) return 0;
  // Buffered bytes are served first, with no wait.
  if (aheadBegin_ < aheadEnd_) return TakeAhead(buffer, size);
  KxDescriptor_posix::Use use(Socket());
  // A close that got here first: nothing more to receive.
  if (!use) return IsReadCanceled() ? 0 : FailRecv(EBADF);
  const uint64_t deadline = ReceiveDeadline();
  for (;;) {
    // One recv fills up to kReadAhead bytes, so small reads such as size 1 do not each cost a
    // system call.
    const ssize_t n = ::recv(use.Fd(), ahead_.get(), kReadAhead, 0);
    if (n > 0) {
      aheadBegin_ = 0;
      aheadEnd_ = static_cast<size_t>(n);
      return TakeAhead(buffer, size);
    }
    if (n == 0) {
      DebugPrint("socket recv 0. connection closed.\r\n");
      SetReadDisabled(true);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return FailRecv(errno);
    const Ready ready = use.Wait(POLLIN, deadline);
    // A time-out or a close-triggered wake ends the call with 0; it does not retry.
    if (ready == Ready::kTimedOut || ready == Ready::kWoken) return 0;
    if (ready == Ready::kFailed) return FailRecv(errno);
  }
}

bool KxTcpClientIO_posix::SetKeepAlive(int32_t enable) {
  return SetIntOption(SOL_SOCKET, SO_KEEPALIVE, enable != 0 ? 1 : 0);
}

bool KxTcpClientIO_posix::SetKeepAliveValues(int32_t enable, uint32_t idleMilliseconds,
                                             uint32_t intervalMilliseconds, uint32_t) {
  // The system counts whole seconds, at least one.
  const auto seconds = [](uint32_t ms) {
    // Examples: 1500 ms gives 2 s, 999 ms gives 1 s and 0 ms gives 1 s.
    return static_cast<int>(std::max<uint64_t>(1, (static_cast<uint64_t>(ms) + 999) / 1000));
  };
  // Idle and interval are both applied even when enable is 0 or one of them fails. The result is
  // true only if all three calls succeed.
  const bool idle = SetIntOption(IPPROTO_TCP, TCP_KEEPIDLE, seconds(idleMilliseconds));
  const bool interval = SetIntOption(IPPROTO_TCP, TCP_KEEPINTVL, seconds(intervalMilliseconds));
  return SetKeepAlive(enable) && idle && interval;
}

void KxTcpClientIO_posix::CloseGracefully() {
  {
    KxDescriptor_posix::Use use(Socket());
    // If the socket is gone or shutdown fails, the wait is skipped and BaseClose's socket close
    // follows.
    if (!use || ::shutdown(use.Fd(), SHUT_WR) != 0) {
      DebugPrint("KxTcpClientIO_posix BaseClose: shutdown failed with error: %d\n", errno);
      return;
    }
  }
  // The receive thread ends by itself once the peer, having seen our side
  // shut down, closes its own.
  if (WaitReceiveThreadsEnded(WholeSecondsDeadline(kLingerWait))) return;
  DebugPrint("KxTcpClientIO_posix BaseClose: force closesocket\n");
  // The cancel flag is set before the close so that a receive still waiting returns 0 instead of
  // failing.
  SetReadCanceled(true);
  Socket().Close();
}

void KxTcpClientIO_posix::BaseClose() {
  // The graceful close must come first, because the base close cancels reads and closes the socket
  // at once.
  CloseGracefully();
  KxSocketIO_posix::BaseClose();
}

}  // namespace morvane
