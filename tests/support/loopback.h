#pragma once
#include <cstdint>
#include <vector>

// Loopback peers for tests and benchmarks: plain sockets on 127.0.0.1 with
// ephemeral ports, nothing else on the network.
namespace morvane::loopback {

// A listening TCP socket.
class TcpListener {
 public:
  explicit TcpListener(int backlog = 8);
  ~TcpListener();
  TcpListener(const TcpListener &) = delete;
  TcpListener &operator=(const TcpListener &) = delete;

  uint16_t Port() const { return port_; }
  // The next connection (blocking descriptor), or -1 when none comes in time.
  int Accept(int timeoutMs = 5000);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A UDP socket bound to 127.0.0.1.
class UdpPeer {
 public:
  UdpPeer();
  ~UdpPeer();
  UdpPeer(const UdpPeer &) = delete;
  UdpPeer &operator=(const UdpPeer &) = delete;

  uint16_t Port() const { return port_; }
  bool SendTo(uint16_t port, const std::vector<uint8_t> &bytes);
  // One datagram (empty when none came in time); the sender's port (host
  // order) in *fromPort when given.
  std::vector<uint8_t> Receive(int timeoutMs, uint16_t *fromPort = nullptr);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A TCP client socket connected to port on 127.0.0.1 (blocking), or -1.
int ConnectTcp(uint16_t port);
// Closes with a reset instead of an orderly shutdown.
void CloseWithReset(int fd);

}  // namespace morvane::loopback
