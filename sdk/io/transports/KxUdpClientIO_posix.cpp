#include "io/transports/KxUdpClientIO_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/debug.h"

namespace morvane {

using Ready = KxDescriptor_posix::Ready;

bool KxUdpClientIO_posix::OpenSocket(const char *localAddress, uint16_t localPort,
                                     const char *remoteAddress, uint16_t remotePort) {
  ResetState();
  // An address that does not parse must not become the broadcast address
  // (as an unchecked parse would make it): the open fails instead.
  uint32_t remote = 0;
  if (remoteAddress == nullptr || *remoteAddress == '\0' || !ParseAddress(remoteAddress, &remote)) {
    DebugPrint("KxUdpClientIO_posix open: remote address \"%s\" is not an IPv4 address",
               remoteAddress != nullptr ? remoteAddress : "");
    return false;
  }
  if (!CreateSocket(SOCK_DGRAM, true)) return false;
  const bool bindLocal = (localAddress != nullptr && *localAddress != '\0') || localPort != 0;
  if (bindLocal && !Bind(localAddress, localPort)) {
    DebugPrint("KxUdpClientIO_posix open: bind failed with error: %d", errno);
    Socket().Close();
    return false;
  }
  remoteAddress_.store(remote);
  remotePort_.store(remotePort);
  return true;
}

bool KxUdpClientIO_posix::Open(const char *localAddress, uint16_t localPort,
                               const char *remoteAddress, uint16_t remotePort) {
  if (!OpenSocket(localAddress, localPort, remoteAddress, remotePort)) return false;
  SetReuseAddress(1);
  SetBroadcast(1);
  SetOpened(true);
  if (StartReceiveThread(kMaxChunk)) return true;
  SetOpened(false);
  Socket().Close();
  return false;
}

bool KxUdpClientIO_posix::OpenNoThread(const char *localAddress, uint16_t localPort,
                                       const char *remoteAddress, uint16_t remotePort) {
  if (!OpenSocket(localAddress, localPort, remoteAddress, remotePort)) return false;
  SetOpened(true);
  return true;
}

bool KxUdpClientIO_posix::SetBroadcast(int32_t enable) {
  return SetIntOption(SOL_SOCKET, SO_BROADCAST, enable != 0 ? 1 : 0);
}

int32_t KxUdpClientIO_posix::SocketSendTo(const uint8_t *bytes, int32_t count, uint32_t address,
                                          uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  KxDescriptor_posix::Use use(Socket());
  const uint64_t deadline = SendDeadline();
  while (use) {
    const ssize_t n =
        ::sendto(use.Fd(), bytes, static_cast<size_t>(count < 0 ? 0 : count),
                 MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) break;
    const Ready ready = use.Wait(POLLOUT, deadline);
    if (ready == Ready::kTimedOut) return 0;
    if (ready == Ready::kWoken) errno = ECANCELED;
    if (ready != Ready::kReady) break;
  }
  DebugPrint("KxUdpClientIO_posix socket_sendto: sendto failed with error: %d\n", errno);
  return -1;
}

int32_t KxUdpClientIO_posix::FailRecvFrom(int error) {
  DebugPrint("KxUdpClientIO_posix socket_recvfrom: recvfrom failed with error: %d\n", error);
  SetFaulted(true);
  return -1;
}

int32_t KxUdpClientIO_posix::SocketRecvFrom(uint8_t *buffer, int32_t size, uint32_t *fromAddress,
                                            uint16_t *fromPort) {
  return Receive(buffer, size, fromAddress, fromPort, ReceiveDeadline(), false);
}

int32_t KxUdpClientIO_posix::BaseReadInPlace(uint8_t *buffer, int32_t count, uint64_t deadlineMs) {
  return Receive(buffer, count, nullptr, nullptr, deadlineMs, true);
}

int32_t KxUdpClientIO_posix::Receive(uint8_t *buffer, int32_t size, uint32_t *fromAddress,
                                     uint16_t *fromPort, uint64_t deadlineMs, bool inPlace) {
  KxDescriptor_posix::Use use(Socket());
  // A close that got here first: nothing more to receive.
  if (!use) return IsReadCanceled() ? 0 : FailRecvFrom(EBADF);
  const size_t room = static_cast<size_t>(size < 0 ? 0 : size);
  // The receive thread's first receive waits in the system, under
  // SO_RCVTIMEO, which holds the stored time-out: one call per datagram. A
  // close shuts the socket's reading down, which ends it with 0. Other
  // receives (in place, or after a signal or a discarded datagram) wait in
  // poll() for what is left of the time-out, and then take the datagram.
  for (bool waitInSystem = !inPlace;; waitInSystem = false) {
    if (!waitInSystem) {
      const Ready ready =
          inPlace ? use.WaitInterruptible(POLLIN, deadlineMs) : use.Wait(POLLIN, deadlineMs);
      if (ready == Ready::kTimedOut || ready == Ready::kWoken) return 0;
      if (ready == Ready::kFailed) return FailRecvFrom(errno);
    }
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    // MSG_TRUNC reports a datagram's full length even when it did not fit.
    const ssize_t n =
        ::recvfrom(use.Fd(), buffer, room, waitInSystem ? MSG_TRUNC : MSG_TRUNC | MSG_DONTWAIT,
                   reinterpret_cast<sockaddr *>(&from), &fromSize);
    if (n > static_cast<ssize_t>(room)) {
      // Any host could otherwise end a transfer with one large datagram.
      DebugPrint(
          "KxUdpClientIO_posix socket_recvfrom: datagram of %zd bytes discarded (buffer %zu)", n,
          room);
      continue;
    }
    if (n >= 0) {
      if (fromAddress != nullptr) *fromAddress = from.sin_addr.s_addr;
      if (fromPort != nullptr) *fromPort = from.sin_port;
      return static_cast<int32_t>(n);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return FailRecvFrom(errno);
    // The system's wait ran the whole time-out.
    if (waitInSystem) return 0;
  }
}

}  // namespace morvane
