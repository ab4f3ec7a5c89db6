#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/descriptor_io.h"

namespace morvane::loopback {

using testing_support::WaitReadable;

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Binds to 127.0.0.1 with an ephemeral port and returns that port.
uint16_t BindLoopback(int fd) {
  // Port 0 asks the kernel for a free ephemeral port, and getsockname reads back the one it chose;
  // a failed bind returns 0, which callers see as Port() == 0.
  sockaddr_in address = Loopback(0);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return 0;
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
  return ntohs(address.sin_port);
}

}  // namespace

TcpListener::TcpListener(int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  port_ = BindLoopback(fd_);
  ::listen(fd_, backlog);
}

TcpListener::~TcpListener() { ::close(fd_); }

int TcpListener::Accept(int timeoutMs) {
  if (!WaitReadable(fd_, timeoutMs)) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

UdpPeer::UdpPeer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  port_ = BindLoopback(fd_);
}

UdpPeer::~UdpPeer() { ::close(fd_); }

bool UdpPeer::SendTo(uint16_t port, const std::vector<uint8_t> &bytes) {
  const sockaddr_in to = Loopback(port);
  return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to),
                  sizeof to) == static_cast<ssize_t>(bytes.size());
}

std::vector<uint8_t> UdpPeer::Receive(int timeoutMs, uint16_t *fromPort) {
  // 65536 bytes holds any IPv4 UDP datagram, so none is cut short.
  std::vector<uint8_t> bytes(65536);
  if (!WaitReadable(fd_, timeoutMs)) return {};
  sockaddr_in from{};
  socklen_t size = sizeof from;
  const ssize_t n =
      ::recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&from), &size);
  // A failed recvfrom (-1) yields an empty vector, the same result as a timeout.
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (fromPort != nullptr) *fromPort = ntohs(from.sin_port);
  return bytes;
}

int ConnectTcp(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0) return fd;
  ::close(fd);
  return -1;
}

void CloseWithReset(int fd) {
  // Linger on with a zero timeout makes close send an RST and drop unsent data instead of the FIN
  // handshake.
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
}

}  // namespace morvane::loopback
