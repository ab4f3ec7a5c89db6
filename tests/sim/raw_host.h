// A raw host of the simulator: packets built here byte by byte rather than
// by the simulator's code, sent over a raw socket or pseudo-terminal.
#pragma once
#include "morvane_sim/command_line.h"
#include "morvane_sim/simulator.h"
#include "support/netsetup_rig.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/sim_host.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace sim_test {

using morvane::testing_support::Bytes;
using morvane::testing_support::Eventually;
using morvane::testing_support::Joined;
using morvane::testing_support::Pattern;
using morvane::testing_support::ReadFileBytes;
using morvane::testing_support::ScratchDir;
using morvane::testing_support::Text;
using morvane::testing_support::WriteFileText;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// One MiB, set as the device's flash size in config_for.
constexpr size_t kFlashSize = 1 << 20;
constexpr milliseconds kWait(2000);  // replies normally take microseconds
constexpr milliseconds kQuiet(150);  // long enough to trust that nothing comes

// 03, head, command LE16, parameter LE32, length LE16, XOR of 0..9, XOR of data, data.
inline Bytes wire(uint8_t head, uint16_t command, uint32_t parameter, const Bytes &data = {}) {
  // Bytes 10 and 11 start at zero so the XOR loops below can fold into them directly; with no
  // data, byte 11 stays zero and the length bytes are 00 00.
  Bytes p = {0x03,
             head,
             static_cast<uint8_t>(command & 0xFF),
             static_cast<uint8_t>(command >> 8),
             static_cast<uint8_t>(parameter & 0xFF),
             static_cast<uint8_t>(parameter >> 8 & 0xFF),
             static_cast<uint8_t>(parameter >> 16 & 0xFF),
             static_cast<uint8_t>(parameter >> 24),
             static_cast<uint8_t>(data.size() & 0xFF),
             static_cast<uint8_t>(data.size() >> 8),
             0,
             0};
  for (int i = 0; i < 10; ++i) p[10] ^= p[i];
  // Byte 11 covers only the data; the data itself follows the twelve header bytes.
  for (uint8_t b : data) p[11] ^= b;
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

inline uint32_t parameter_of(const Bytes &packet) {
  // Byte 7 is cast before the shift of 24 because a promoted int holding a byte above 0x7F would
  // otherwise shift into the sign bit.
  return packet[4] | packet[5] << 8 | packet[6] << 16 | static_cast<uint32_t>(packet[7]) << 24;
}

inline bool wait_readable(int fd, Clock::time_point deadline) {
  // The time left is clamped at zero because poll treats a negative timeout as waiting forever; a
  // passed deadline makes poll return at once.
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  pollfd p{fd, POLLIN, 0};
  // True only when the one descriptor is ready; a hang-up also counts as ready, so the following
  // read sees the end and StreamChannel marks it closed.
  return poll(&p, 1, static_cast<int>(std::max<long>(left, 0))) == 1;
}

// A host's end of one transport.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(const Bytes &bytes) = 0;
  // The next reply packet, whole; nothing when none came in time.
  virtual std::optional<Bytes> reply(milliseconds timeout = kWait) = 0;
};

// One datagram is one packet, so reply hands back a whole datagram without parsing its length.
class UdpChannel : public Channel {
 public:
  // The socket is not bound; the first sendto gives it an ephemeral port, and the simulator's
  // replies come back to that port.
  explicit UdpChannel(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~UdpChannel() override { close(fd_); }

  void send(const Bytes &bytes) override {
    // An ASSERT here returns from send only; the test goes on but is already marked as failed.
    ASSERT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to_),
                     sizeof to_),
              static_cast<ssize_t>(bytes.size()));
  }

  std::optional<Bytes> reply(milliseconds timeout = kWait) override {
    if (!wait_readable(fd_, Clock::now() + timeout)) return std::nullopt;
    // 70000 bytes is more than any UDP datagram can carry, so recv never cuts a reply short.
    Bytes buffer(70000);
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    // A receive error counts the same as a time-out.
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

// TCP and the pseudo-terminal carry a byte stream with no packet boundaries, so reply rebuilds
// each packet from its twelve-byte header and the length it gives.
class StreamChannel : public Channel {
 public:
  explicit StreamChannel(int fd) : fd_(fd) {
    // Non-blocking, so read and write never stall; every wait goes through poll with a deadline
    // instead.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~StreamChannel() override { close(fd_); }

  static std::unique_ptr<StreamChannel> tcp(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    const int one = 1;
    // TCP_NODELAY sends small packets at once rather than holding them back to merge them, which
    // would delay the replies the tests wait for.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::make_unique<StreamChannel>(fd);
  }

  static std::unique_ptr<StreamChannel> pty(const std::string &path) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    return std::make_unique<StreamChannel>(fd);
  }

  int fd() const { return fd_; }

  void send(const Bytes &bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      // Partial writes move on; when the descriptor is full, send waits up to two seconds for
      // room, and a failed ASSERT leaves the rest unsent.
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1) << "cannot write";
      }
    }
  }

  // Exactly `count` bytes, or what came before the time-out or the end.
  Bytes read_bytes(size_t count, milliseconds timeout = kWait) {
    const auto deadline = Clock::now() + timeout;
    // Stops once count bytes are buffered, when the deadline passes, or when the peer has closed.
    while (buffer_.size() < count && wait_readable(fd_, deadline)) {
      uint8_t chunk[65536];
      // Reading no more than is missing leaves the bytes of a following packet in the kernel for
      // the next call.
      const ssize_t n = read(fd_, chunk, std::min(sizeof chunk, count - buffer_.size()));
      if (n <= 0) {
        // End of file and read errors both set closed_, and it stays set.
        closed_ = true;
        break;
      }
      buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
    // Hands back at most count bytes, possibly fewer, and removes them from buffer_.
    const size_t n = std::min(count, buffer_.size());
    Bytes out(buffer_.begin(), buffer_.begin() + n);
    buffer_.erase(buffer_.begin(), buffer_.begin() + n);
    return out;
  }

  std::optional<Bytes> reply(milliseconds timeout = kWait) override {
    const auto deadline = Clock::now() + timeout;
    // The header's length field is bytes 8 and 9, low byte first, as wire() writes it.
    Bytes packet = read_bytes(12, timeout);
    if (packet.size() < 12) return std::nullopt;
    const size_t length = packet[8] | packet[9] << 8;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // The data part shares the header's deadline, with at least 1 ms left; if it comes short, the
    // packet returned is shorter than its length field says.
    const Bytes data = read_bytes(length, std::max(left, milliseconds(1)));
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
  }

  // True when the peer hung up (end of file or an error on read).
  bool hung_up(milliseconds timeout = kWait) {
    // SIZE_MAX is never reached, so this drains and discards input until the peer closes or the
    // whole timeout has passed.
    read_bytes(SIZE_MAX, timeout);
    return closed_;
  }

 private:
  int fd_;
  Bytes buffer_;
  bool closed_ = false;
};

enum class Transport { kUdp, kTcp, kPty };

// Gives each parameterised instance a readable suffix; the empty string is returned only for a
// value outside the three listed.
inline std::string transport_name(const testing::TestParamInfo<Transport> &info) {
  switch (info.param) {
    case Transport::kUdp: return "Udp";
    case Transport::kTcp: return "Tcp";
    case Transport::kPty: return "Pty";
  }
  return "";
}

inline mvsim::SimConfig config_for(Transport transport) {
  mvsim::SimConfig config;
  config.device.flash_size = kFlashSize;
  config.device.packet_size = 1024;
  switch (transport) {
    case Transport::kUdp:
      config.udp.enabled = true;
      // Port 0 lets the system choose a free port; connect_to reads the chosen port back through
      // udp_port() or tcp_port().
      config.udp.port = 0;
      break;
    case Transport::kTcp:
      config.tcp.enabled = true;
      config.tcp.port = 0;
      break;
    // The pseudo-terminal has no port; connect_to opens it by pty_path().
    case Transport::kPty: config.pty.enabled = true; break;
  }
  return config;
}

// SimHost calls this only after a successful start, when the ports and the path are known.
inline std::unique_ptr<Channel> connect_to(const mvsim::Simulator &sim, Transport transport) {
  switch (transport) {
    case Transport::kUdp: return std::make_unique<UdpChannel>(sim.udp_port());
    case Transport::kTcp: return StreamChannel::tcp(sim.tcp_port());
    case Transport::kPty: return StreamChannel::pty(sim.pty_path());
  }
  return nullptr;
}

// A simulator and one host connected to it.
class SimHost {
 public:
  SimHost(Transport transport, const mvsim::SimConfig &config)
      : running_(config), transport(transport), sim(running_.sim()), started(running_.Started()) {
    EXPECT_TRUE(started) << running_.Error();
    // When the start fails, channel stays empty.
    if (started) channel = connect_to(sim, transport);
  }

  // A request whose reply proves that everything sent before it was
  // handled: replies come in order, so a missing one shows at once.
  void expect_probe_answered() {
    // Expects the same command and parameter back, with head 0xFE in place of 0xFF.
    channel->send(wire(0xFF, 0x00FD, 0x7E57));
    const auto r = channel->reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, wire(0xFE, 0x00FD, 0x7E57));
  }

  // Only for the TCP and pseudo-terminal transports, whose channel is a StreamChannel.
  StreamChannel &stream() { return static_cast<StreamChannel &>(*channel); }

 private:
  morvane::testing_support::SimHost running_;

 public:
  Transport transport;
  mvsim::Simulator &sim;
  bool started;
  std::unique_ptr<Channel> channel;
};

}  // namespace sim_test
