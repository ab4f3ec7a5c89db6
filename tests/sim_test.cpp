// The simulator seen from outside: raw sockets and a raw pseudo-terminal,
// with packets built here byte by byte rather than by the simulator's code.
#include "morvane_sim/command_line.h"
#include "morvane_sim/simulator.h"
#include "netsetup_rig.h"
#include "support/bytes.h"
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
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using morvane::testing_support::Eventually;
using morvane::testing_support::Joined;
using morvane::testing_support::Pattern;
using morvane::testing_support::Text;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A 1 MiB flash, used by every configuration from config_for. The read and write boundary cases
// and the windowed transfer depend on this size.
constexpr size_t kFlashSize = 1 << 20;
constexpr milliseconds kWait(2000);  // replies normally take microseconds
constexpr milliseconds kQuiet(150);  // long enough to trust that nothing comes

// 03, head, command LE16, parameter LE32, length LE16, XOR of 0..9, XOR of data, data.
Bytes wire(uint8_t head, uint16_t command, uint32_t parameter, const Bytes &data = {}) {
  // Bytes 10 and 11, the two checks, start at zero and are filled in below.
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
  // The header check is the XOR of bytes 0 to 9. For clear parameters, 03 ^ FF ^ FD = 01; for its
  // reply, 03 ^ FE ^ FD = 00.
  for (int i = 0; i < 10; ++i) p[10] ^= p[i];
  // The data check is the XOR of all data bytes, and stays 0 when there is no data.
  for (uint8_t b : data) p[11] ^= b;
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// Reads the little-endian 32-bit parameter from bytes 4 to 7, so the packet must have at least 8
// bytes. The top byte is widened to uint32_t first, so shifting it by 24 cannot reach the sign bit
// of int.
uint32_t parameter_of(const Bytes &packet) {
  return packet[4] | packet[5] << 8 | packet[6] << 16 | static_cast<uint32_t>(packet[7]) << 24;
}

// Waits until fd has something to read or the deadline passes. A deadline already past becomes a
// zero timeout, a single immediate check. False means a timeout or a poll error.
bool wait_readable(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  pollfd p{fd, POLLIN, 0};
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

class UdpChannel : public Channel {
 public:
  // The socket is never connected: every datagram goes to the loopback port by sendto, and replies
  // are taken from whoever sends them.
  explicit UdpChannel(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~UdpChannel() override { close(fd_); }

  void send(const Bytes &bytes) override {
    // A short or failed send fails the test and returns from send.
    ASSERT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to_),
                     sizeof to_),
              static_cast<ssize_t>(bytes.size()));
  }

  std::optional<Bytes> reply(milliseconds timeout = kWait) override {
    if (!wait_readable(fd_, Clock::now() + timeout)) return std::nullopt;
    // 70000 bytes is more than any UDP datagram can hold, so a reply is never cut short.
    Bytes buffer(70000);
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

class StreamChannel : public Channel {
 public:
  // Non-blocking, so read and write never stall; all waiting is done with poll in send and
  // read_bytes.
  explicit StreamChannel(int fd) : fd_(fd) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~StreamChannel() override { close(fd_); }

  static std::unique_ptr<StreamChannel> tcp(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT rather than ASSERT, because the function returns a value. A failed connect still
    // yields a channel whose later reads and writes fail.
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    const int one = 1;
    // TCP_NODELAY sends small requests at once instead of holding them back to be merged, which
    // keeps the timing tests honest.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::make_unique<StreamChannel>(fd);
  }

  static std::unique_ptr<StreamChannel> pty(const std::string &path) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    return std::make_unique<StreamChannel>(fd);
  }

  int fd() const { return fd_; }

  void send(const Bytes &bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      // A partial write continues from where it stopped. When no progress is made, send waits up
      // to 2 s for room and fails the test otherwise.
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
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
    // One deadline covers the whole call, however many reads it takes.
    const auto deadline = Clock::now() + timeout;
    while (buffer_.size() < count && wait_readable(fd_, deadline)) {
      uint8_t chunk[65536];
      // Each read is capped at the bytes still missing, so nothing past count is taken from the
      // descriptor.
      const ssize_t n = read(fd_, chunk, std::min(sizeof chunk, count - buffer_.size()));
      // End of file or a read error marks the link closed and ends the wait; hung_up reports this.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
    // Returns fewer bytes than count when time ran out or the link closed.
    const size_t n = std::min(count, buffer_.size());
    Bytes out(buffer_.begin(), buffer_.begin() + n);
    buffer_.erase(buffer_.begin(), buffer_.begin() + n);
    return out;
  }

  std::optional<Bytes> reply(milliseconds timeout = kWait) override {
    const auto deadline = Clock::now() + timeout;
    // Reads the 12-byte header first, then the data length from bytes 8 and 9, little-endian. Both
    // reads share the one deadline.
    Bytes packet = read_bytes(12, timeout);
    if (packet.size() < 12) return std::nullopt;
    const size_t length = packet[8] | packet[9] << 8;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // At least 1 ms is allowed for the data, so a header that arrives right at the deadline still
    // gets a last try. A short data part is returned as it is, and the caller's comparison catches
    // it.
    const Bytes data = read_bytes(length, std::max(left, milliseconds(1)));
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
  }

  // True when the peer hung up (end of file or an error on read).
  bool hung_up(milliseconds timeout = kWait) {
    // Asking for SIZE_MAX bytes drains everything until end of file, an error or the timeout. A
    // link that stays open but silent returns false once the timeout passes.
    read_bytes(SIZE_MAX, timeout);
    return closed_;
  }

 private:
  int fd_;
  Bytes buffer_;
  bool closed_ = false;
};

enum class Transport { kUdp, kTcp, kPty };

std::string transport_name(const testing::TestParamInfo<Transport> &info) {
  switch (info.param) {
    case Transport::kUdp: return "Udp";
    case Transport::kTcp: return "Tcp";
    case Transport::kPty: return "Pty";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

// Port 0 lets the system choose a free port, which the tests then read back through udp_port() and
// tcp_port(). A packet size of 1024 is what the identify reply reports.
mvsim::SimConfig config_for(Transport transport) {
  mvsim::SimConfig config;
  config.device.flash_size = kFlashSize;
  config.device.packet_size = 1024;
  switch (transport) {
    case Transport::kUdp:
      config.udp.enabled = true;
      config.udp.port = 0;
      break;
    case Transport::kTcp:
      config.tcp.enabled = true;
      config.tcp.port = 0;
      break;
    case Transport::kPty: config.pty.enabled = true; break;
  }
  return config;
}

// The simulator must already be started, since the port or path comes from it.
std::unique_ptr<Channel> connect_to(const mvsim::Simulator &sim, Transport transport) {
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
  // The channel is created only when start succeeded, so tests assert started before they use it.
  SimHost(Transport transport, const mvsim::SimConfig &config) : transport(transport), sim(config) {
    std::string error;
    started = sim.start(&error);
    EXPECT_TRUE(started) << error;
    if (started) channel = connect_to(sim, transport);
  }

  // A request whose reply proves that everything sent before it was
  // handled: replies come in order, so a missing one shows at once.
  void expect_probe_answered() {
    // A 0x00FD request with the marker parameter 0x7E57; the reply must echo it with head 0xFE.
    channel->send(wire(0xFF, 0x00FD, 0x7E57));
    const auto r = channel->reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, wire(0xFE, 0x00FD, 0x7E57));
  }

  // Valid only for TCP and pty hosts; a UDP host's channel is not a StreamChannel.
  StreamChannel &stream() { return static_cast<StreamChannel &>(*channel); }

  Transport transport;
  mvsim::Simulator sim;
  bool started = false;
  // Tests may replace the channel to connect a new host to the same simulator.
  std::unique_ptr<Channel> channel;
};

// Every test starts with the full 1 MiB flash set to Pattern(kFlashSize, 0x11), so reads and
// untouched bytes can be predicted.
class SimTransportTest : public testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    host = std::make_unique<SimHost>(GetParam(), config_for(GetParam()));
    ASSERT_TRUE(host->started);
    host->sim.fill_flash(0, Pattern(kFlashSize, 0x11));
  }

  std::unique_ptr<SimHost> host;
};

// Each test runs once over UDP, once over TCP and once over the pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(All, SimTransportTest,
                         testing::Values(Transport::kUdp, Transport::kTcp, Transport::kPty),
                         transport_name);

// A nullopt reply means the device must stay silent, which the test checks with a probe after it.
struct ReplyCase {
  const char *what;
  Bytes request;
  std::optional<Bytes> reply;  // nothing: the device stays silent
};

std::vector<ReplyCase> reply_cases() {
  // The pattern the fixture stored, from which at() cuts the bytes a read must return.
  const Bytes flash = Pattern(kFlashSize, 0x11);
  // The caller keeps address + size within kFlashSize, because the iterators are not checked.
  const auto at = [&](size_t address, size_t size) {
    return Bytes(flash.begin() + address, flash.begin() + address + size);
  };
  // Reads are cut short at the end of flash, and at or past it they return only a header. Writes
  // that overrun the flash, even by one byte, get no reply.
  return {
      // 1: the communication test, with the packet size appended
      {"identify", wire(0xFF, 0x0020, 0, Text("DEVICE??")),
       wire(0xFE, 0x0020, 0, Text("MORVANE-SIM V1.0 PaketSize:1024"))},
      // 2: written out in full, so that the check bytes are pinned down
      {"clear parameters, literal", Bytes{0x03, 0xFF, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0x01, 0},
       Bytes{0x03, 0xFE, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0x00, 0}},
      // 3: head 0xAF gets 0xAE; 115200 = 0x0001C200
      {"rate change, literal", Bytes{0x03, 0xAF, 0x2B, 0, 0x00, 0xC2, 0x01, 0, 0, 0, 0x44, 0},
       Bytes{0x03, 0xAE, 0x2B, 0, 0x00, 0xC2, 0x01, 0, 0, 0, 0x45, 0}},
      // 4: other heads are echoed
      {"head echoed", wire(0x12, 0x00FD, 0), wire(0x12, 0x00FD, 0)},
      {"read flash", wire(0xFF, 0x002C, 0x1000), wire(0xFE, 0x002C, 0x1000, at(0x1000, 256))},
      {"read unaligned", wire(0xFF, 0x002C, 0x1001), wire(0xFE, 0x002C, 0x1001, at(0x1001, 256))},
      {"read at the end", wire(0xFF, 0x002C, kFlashSize - 16),
       wire(0xFE, 0x002C, kFlashSize - 16, at(kFlashSize - 16, 16))},
      {"read past the end", wire(0xFF, 0x002C, kFlashSize), wire(0xFE, 0x002C, kFlashSize)},
      {"read far past the end", wire(0xFF, 0x002C, 0xFFFFFF00), wire(0xFE, 0x002C, 0xFFFFFF00)},
      {"write 0x2D", wire(0xFF, 0x002D, 0x100, Text("abc")), wire(0xFE, 0x002D, 0x100)},
      {"write 0xED", wire(0xFF, 0x00ED, 0x200, Text("abc")), wire(0xFE, 0x00ED, 0x200)},
      {"write 0xAD", wire(0xFF, 0x00AD, 0x300, Text("abc")), wire(0xFE, 0x00AD, 0x300)},
      {"write 0x3D", wire(0xFF, 0x003D, 0x400, Text("abc")), wire(0xFE, 0x003D, 0x400)},
      {"write 0xBD", wire(0xAF, 0x00BD, 0x500, Text("abc")), wire(0xAE, 0x00BD, 0x500)},
      {"write ending at the end", wire(0xFF, 0x002D, kFlashSize - 3, Text("xyz")),
       wire(0xFE, 0x002D, kFlashSize - 3)},
      {"write past the end", wire(0xFF, 0x002D, kFlashSize - 2, Text("xyz")), std::nullopt},
      {"write far past the end", wire(0xFF, 0x002D, 0xFFFFFFFF, Text("xyz")), std::nullopt},
      {"program begin", wire(0xFF, 0x002F, 0), wire(0xFE, 0x002F, 0)},
      {"program data", wire(0xFF, 0x002E, 0, Text("prog")), wire(0xFE, 0x002E, 0)},
      {"program data beyond capacity", wire(0xFF, 0x002E, 0xFFFFFFF0, Text("prog")), std::nullopt},
      {"program end", wire(0xFF, 0x002F, 0xFFFFFFFF), wire(0xFE, 0x002F, 0xFFFFFFFF)},
      {"battery", wire(0xFF, 0x003F, 0x56), wire(0xFE, 0x003F, 0x56, Text("BAT:85"))},
      {"serial number", wire(0xFF, 0x003F, 0x4E), wire(0xFE, 0x003F, 0x4E, Text("MVSIM-0001"))},
      {"unknown query", wire(0xFF, 0x003F, 0x01), std::nullopt},
      {"basic parameters", wire(0xFF, 0x0060, 0, Pattern(16, 1)), std::nullopt},
      {"bluetooth name", wire(0xFF, 0x0061, 0, Text(std::string("bt\0pw\0", 6))), std::nullopt},
      {"system name", wire(0xFF, 0x0064, 0, Text(std::string("sys\0sn\0", 7))), std::nullopt},
      {"boot jump", wire(0xFF, 0x0062, 0, Text("Jump to Nation boot")), std::nullopt},
      {"unknown command", wire(0xFF, 0x1234, 5), std::nullopt},
  };
}

// When a case expects silence, the probe's reply must be the next thing to arrive, so any stray
// reply to the case fails the comparison.
TEST_P(SimTransportTest, AnswersEveryCommandByteForByte) {
  for (const ReplyCase &c : reply_cases()) {
    SCOPED_TRACE(c.what);
    host->channel->send(c.request);
    if (c.reply) {
      const auto r = host->channel->reply();
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, *c.reply);
    } else {
      host->expect_probe_answered();
    }
  }
}

TEST_P(SimTransportTest, WritesLandInFlashAndProgram) {
  Channel &ch = *host->channel;
  // Five command codes that all store their data into flash.
  const uint16_t writes[] = {0x002D, 0x00ED, 0x00AD, 0x003D, 0x00BD};
  for (size_t i = 0; i < 5; ++i) {
    ch.send(wire(0xFF, writes[i], static_cast<uint32_t>(0x1000 * (i + 1)),
                 Pattern(300, static_cast<uint32_t>(i))));
    // Each write is answered before the next one goes out.
    ASSERT_TRUE(ch.reply());
  }
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(host->sim.flash(0x1000 * (i + 1), 300), Pattern(300, static_cast<uint32_t>(i))) << i;
  // The byte right after the first write still matches the fixture's pattern.
  EXPECT_EQ(host->sim.flash(0x1000 + 300, 1), Bytes{Pattern(kFlashSize, 0x11)[0x1000 + 300]});

  // Begin clears an earlier program; data goes to its offsets.
  for (const Bytes &request :
       {wire(0xFF, 0x002E, 0, Text("old program")), wire(0xFF, 0x002F, 0),
        wire(0xFF, 0x002E, 4, Text("4567")), wire(0xFF, 0x002E, 0, Text("0123"))}) {
    // The begin marker 002F with parameter 0 drops "old program". The data that follows lands at
    // its offsets, 4 then 0.
    ch.send(request);
    ASSERT_TRUE(ch.reply());
  }
  EXPECT_EQ(host->sim.program(), Text("01234567"));
  // Data alone does not complete the program; the end marker below does.
  EXPECT_FALSE(host->sim.program_complete());
  ch.send(wire(0xFF, 0x002F, 0xFFFFFFFF));
  ASSERT_TRUE(ch.reply());
  EXPECT_TRUE(host->sim.program_complete());

  // No reply comes for 0x0061; the probe confirms it was handled before last_data is read.
  ch.send(wire(0xFF, 0x0061, 0, Text(std::string("name\0pass\0", 10))));
  host->expect_probe_answered();
  EXPECT_EQ(host->sim.last_data(0x0061), Text(std::string("name\0pass\0", 10)));
  EXPECT_TRUE(host->sim.last_data(0x0064).empty());
}

// Windows of 16 packets back to back, as the update tool sends them; over
// a whole megabyte, so that long-stream bookkeeping is crossed.
TEST_P(SimTransportTest, WindowedTransferRoundTrips) {
  Channel &ch = *host->channel;
  const Bytes image = Pattern(kFlashSize, 0x5A);
  const size_t packet = 1024;
  const size_t window = 16;
  // 64 windows of 16 writes, each write 1024 bytes.
  for (size_t base = 0; base < image.size(); base += packet * window) {
    for (size_t k = 0; k < window; ++k) {
      const size_t off = base + k * packet;
      ch.send(wire(0xFF, 0x002D, static_cast<uint32_t>(off),
                   Bytes(image.begin() + off, image.begin() + off + packet)));
    }
    // The replies arrive in the order the writes were sent, each echoing its offset.
    for (size_t k = 0; k < window; ++k) {
      const auto r = ch.reply();
      ASSERT_TRUE(r);
      EXPECT_EQ(parameter_of(*r), base + k * packet);
    }
  }
  EXPECT_EQ(host->sim.flash(0, image.size()), image);

  Bytes read_back;
  // 4096 reads of 256 bytes, 16 at a time.
  for (size_t base = 0; base < image.size(); base += 256 * window) {
    for (size_t k = 0; k < window; ++k)
      ch.send(wire(0xFF, 0x002C, static_cast<uint32_t>(base + k * 256)));
    for (size_t k = 0; k < window; ++k) {
      const auto r = ch.reply();
      ASSERT_TRUE(r);
      // Only the data after the 12-byte header is kept.
      read_back.insert(read_back.end(), r->begin() + 12, r->end());
    }
  }
  EXPECT_EQ(read_back, image);
  const mvsim::Counters counters = host->sim.counters();
  EXPECT_EQ(counters.packets_of(0x002D), image.size() / packet);
  EXPECT_EQ(counters.packets_of(0x002C), image.size() / 256);
  // The reply count equals the number of requests, 1024 + 4096.
  EXPECT_EQ(counters.replies_sent, image.size() / packet + image.size() / 256);
  EXPECT_EQ(counters.bad_packets, 0u);
}

struct BadCase {
  const char *what;
  Bytes bytes;
};

std::vector<BadCase> bad_cases() {
  // The low bit of the header check is flipped.
  Bytes bad_header = wire(0xFF, 0x00FD, 0);
  bad_header[10] ^= 0x01;
  Bytes bad_data = wire(0xFF, 0x002D, 0, Text("abc"));
  // The data check alone is flipped.
  bad_data[11] ^= 0x01;
  Bytes flipped_data = wire(0xFF, 0x002D, 0, Text("abc"));
  // Bit 6 of data byte 'b' is flipped, while both stored checks keep their old values.
  flipped_data[13] ^= 0x40;
  Bytes no_data_check = wire(0xFF, 0x00FD, 0);
  no_data_check[11] = 0x55;  // no data, so the check must be 0
  return {
      {"header check", bad_header},
      {"data check", bad_data},
      {"data byte changed", flipped_data},
      {"check without data", no_data_check},
  };
}

TEST_P(SimTransportTest, DropsPacketsWithBadChecks) {
  for (const BadCase &c : bad_cases()) {
    SCOPED_TRACE(c.what);
    // Counters start at zero for each case, so each must show exactly one bad packet.
    host->sim.reset_counters();
    host->channel->send(c.bytes);
    host->expect_probe_answered();
    const mvsim::Counters counters = host->sim.counters();
    EXPECT_EQ(counters.bad_packets, 1u);
    EXPECT_EQ(counters.packets_of(0x002D), 0u);
    EXPECT_EQ(counters.replies_sent, 1u);  // the probe's
  }
  // The corrupted writes aimed at address 0, where the pattern is still intact.
  EXPECT_EQ(host->sim.flash(0, 3), Bytes(Pattern(3, 0x11)));
}

TEST_P(SimTransportTest, CountsRequestsPerCommand) {
  // Three unanswered settings packets, 28 bytes each.
  for (int i = 0; i < 3; ++i) host->channel->send(wire(0xFF, 0x0060, 0, Pattern(16, 0)));
  host->channel->send(wire(0xFF, 0x002C, 0));
  ASSERT_TRUE(host->channel->reply());
  // The probe is counted as a 0x00FD packet and adds one reply.
  host->expect_probe_answered();
  const mvsim::Counters counters = host->sim.counters();
  EXPECT_EQ(counters.packets_of(0x0060), 3u);
  EXPECT_EQ(counters.packets_of(0x002C), 1u);
  EXPECT_EQ(counters.packets_of(0x00FD), 1u);
  EXPECT_EQ(counters.replies_sent, 2u);
  // 84 bytes of settings, plus the 12-byte read request and the 12-byte probe.
  EXPECT_EQ(counters.bytes_received, 3 * 28u + 12 + 12);
  // The 268-byte read reply plus the probe's 12.
  EXPECT_EQ(counters.bytes_sent, 268u + 12);
}

// Streams carry garbage and broken headers between packets; the device
// must find the next real one.
class SimStreamTest : public testing::TestWithParam<Transport> {
 protected:
  // Only framing is tested here, so flash stays as the simulator starts it.
  void SetUp() override {
    host = std::make_unique<SimHost>(GetParam(), config_for(GetParam()));
    ASSERT_TRUE(host->started);
  }

  std::unique_ptr<SimHost> host;
};

// Noise between packets is only possible on a byte stream, so UDP is left out.
INSTANTIATE_TEST_SUITE_P(Streams, SimStreamTest, testing::Values(Transport::kTcp, Transport::kPty),
                         transport_name);

TEST_P(SimStreamTest, FindsPacketsAfterNoiseAndBrokenHeaders) {
  const Bytes good = wire(0xFF, 0x00FD, 9);
  // A broken header whose third byte starts the real packet.
  Bytes hidden = {0x03, 0x99};
  // The good packet sits inside hidden, two bytes after a 0x03 that starts a header which fails
  // its check.
  hidden.insert(hidden.end(), good.begin(), good.end());
  // A header that fails its check and hides a start byte that is no packet.
  Bytes false_start = wire(0xFF, 0x00FD, 0x03);
  false_start[10] ^= 0x10;

  struct Case {
    const char *what;
    Bytes bytes;
    uint64_t bad;
  } cases[] = {
      {"noise before", Bytes{0x00, 0x55, 0xFE, 0x10}, 0},
      {"start byte inside broken header", hidden, 1},
      {"false start in broken header", false_start, 2},  // the false start fails too
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    host->sim.reset_counters();
    Bytes stream = c.bytes;
    // hidden already contains the good packet; the other cases get it appended.
    if (c.bytes != hidden) stream.insert(stream.end(), good.begin(), good.end());
    host->channel->send(stream);
    const auto r = host->channel->reply();
    ASSERT_TRUE(r);
    // A single reply comes back, for parameter 9.
    EXPECT_EQ(*r, wire(0xFE, 0x00FD, 9));
    host->expect_probe_answered();
    // Noise alone counts no bad packet; each failed header counts one.
    EXPECT_EQ(host->sim.counters().bad_packets, c.bad);
  }
}

TEST_P(SimStreamTest, AnswersBootProbeOutsidePackets) {
  StreamChannel &s = host->stream();
  s.send(Text("a"));
  // Outside a packet, a lone "a" is echoed.
  EXPECT_EQ(s.read_bytes(1), Text("a"));
  // An "a" inside a packet is data, not a probe.
  s.send(wire(0xFF, 0x002D, 0, Text("aaaa")));
  const auto r = s.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, wire(0xFE, 0x002D, 0));
  // The "a" bytes inside the packet were data, so the count is still 1.
  EXPECT_EQ(host->sim.counters().boot_answers, 1u);

  // With boot answers off, the "a" goes unanswered, as the probe after it shows.
  host->sim.set_boot_answer(false);
  s.send(Text("a"));
  host->expect_probe_answered();
  EXPECT_EQ(host->sim.counters().boot_answers, 1u);
}

TEST(SimPty, ServesOneHostAfterAnother) {
  SimHost host(Transport::kPty, config_for(Transport::kPty));
  ASSERT_TRUE(host.started);
  host.expect_probe_answered();
  // Closing and reopening the pseudo-terminal checks that the simulator serves the next host.
  host.channel.reset();
  host.channel = StreamChannel::pty(host.sim.pty_path());
  host.expect_probe_answered();
}

// Faults are decided from the seed, reply by reply: the same requests get
// the same treatment. Replies are short so that all of them fit into the
// receive buffer while the test is still sending.
std::vector<std::string> faulty_run(uint64_t seed, const mvsim::FaultConfig &faults,
                                    mvsim::Counters *counters = nullptr) {
  // UDP keeps each reply a separate datagram, so drops, duplicates and swaps show up as whole
  // replies.
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.faults = faults;
  config.faults.seed = seed;
  SimHost host(Transport::kUdp, config);
  // 100 probes, each with its own parameter, sent before any reply is read.
  for (uint32_t i = 0; i < 100; ++i) host.channel->send(wire(0xFF, 0x00FD, i));
  std::vector<std::string> replies;
  // Collects replies until kQuiet passes with nothing more.
  while (auto r = host.channel->reply(kQuiet)) {
    std::string hex;
    for (uint8_t b : *r) {
      char digits[3];
      // Each reply becomes a hex string, so runs compare directly and can go into a std::set.
      std::snprintf(digits, sizeof digits, "%02X", b);
      hex += digits;
    }
    replies.push_back(hex);
  }
  if (counters) *counters = host.sim.counters();
  return replies;
}

TEST(SimFaults, SameSeedSameFaults) {
  mvsim::FaultConfig faults;
  faults.drop = 0.2;
  faults.corrupt = 0.2;
  faults.duplicate = 0.2;
  faults.reorder = 0.2;
  mvsim::Counters first_counters;
  mvsim::Counters second_counters;
  // Two runs with seed 42 and one with seed 43, all with the same fault rates.
  const auto first = faulty_run(42, faults, &first_counters);
  const auto second = faulty_run(42, faults, &second_counters);
  const auto other = faulty_run(43, faults);
  EXPECT_EQ(first, second);
  // A different seed must change at least one reply.
  EXPECT_NE(first, other);

  EXPECT_EQ(first_counters.replies_dropped, second_counters.replies_dropped);
  // The sent counter must equal the number of datagrams collected, duplicates included.
  EXPECT_EQ(first_counters.replies_sent, first.size());
  // 100 draws at 0.2 each: far from 0 and from 100.
  for (uint64_t n : {first_counters.replies_dropped, first_counters.replies_corrupted,
                     first_counters.replies_duplicated, first_counters.replies_reordered}) {
    EXPECT_GT(n, 5u);
    EXPECT_LT(n, 50u);
  }
}

// Each fault draws from its own generator: turning another fault on (or
// adding one to the simulator) leaves a seed's drops where they were.
TEST(SimFaults, AnotherFaultLeavesTheDropsOfASeed) {
  mvsim::FaultConfig drops;
  drops.drop = 0.3;
  mvsim::FaultConfig more = drops;
  more.duplicate = 0.5;
  // Draws are still made for these faults even though the run never shows them.
  more.delay = 0.5;  // by 0 ms: counted, not seen
  mvsim::Counters alone_counters;
  mvsim::Counters more_counters;
  const auto alone = faulty_run(7, drops, &alone_counters);
  const auto with_more = faulty_run(7, more, &more_counters);
  // The same seed drops the same number of replies when other faults are added.
  EXPECT_EQ(alone_counters.replies_dropped, more_counters.replies_dropped);
  EXPECT_GT(more_counters.replies_duplicated, 0u);
  // Sets ignore order and merge duplicates. Every probe's reply is unique by its parameter, so
  // equal sets mean the same replies were dropped.
  EXPECT_EQ(std::set<std::string>(alone.begin(), alone.end()),
            std::set<std::string>(with_more.begin(), with_more.end()));
}

TEST(SimFaults, EachFaultDoesWhatItSays) {
  const Bytes request = wire(0xFF, 0x0020, 0, Text("DEVICE??"));
  const Bytes reply = wire(0xFE, 0x0020, 0, Text("MORVANE-SIM V1.0 PaketSize:1024"));
  // set is a plain function pointer, so only lambdas without captures can be passed.
  const auto run = [&](void (*set)(mvsim::FaultConfig &), int requests) {
    mvsim::SimConfig config = config_for(Transport::kUdp);
    set(config.faults);
    SimHost host(Transport::kUdp, config);
    for (int i = 0; i < requests; ++i) host.channel->send(request);
    std::vector<Bytes> replies;
    while (auto r = host.channel->reply(kQuiet)) replies.push_back(*r);
    return replies;
  };

  // Every one of the three replies is dropped.
  EXPECT_TRUE(run([](mvsim::FaultConfig &f) { f.drop = 1; }, 3).empty());
  // The single reply arrives twice.
  EXPECT_EQ(run([](mvsim::FaultConfig &f) { f.duplicate = 1; }, 1),
            (std::vector<Bytes>{reply, reply}));

  const auto corrupted = run([](mvsim::FaultConfig &f) { f.corrupt = 1; }, 1);
  ASSERT_EQ(corrupted.size(), 1u);
  // Corruption keeps the length and changes bytes in place.
  ASSERT_EQ(corrupted[0].size(), reply.size());
  size_t changed = 0;
  for (size_t i = 0; i < reply.size(); ++i) {
    if (corrupted[0][i] != reply[i]) {
      ++changed;
      // The changed byte is the bitwise complement of the original.
      EXPECT_EQ(corrupted[0][i], static_cast<uint8_t>(~reply[i]));
    }
  }
  // Exactly one byte is changed.
  EXPECT_EQ(changed, 1u);
}

TEST(SimFaults, ReorderSwapsNeighbours) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  // With reorder at 1, each reply is held back and swapped with the next one.
  config.faults.reorder = 1;
  SimHost host(Transport::kUdp, config);
  // Parameters 0 to 4 come back as the pairs (1, 0) and (3, 2).
  for (uint32_t i = 0; i < 5; ++i) host.channel->send(wire(0xFF, 0x00FD, i));
  std::vector<uint32_t> order;
  while (auto r = host.channel->reply(kQuiet)) order.push_back(parameter_of(*r));
  // The fifth is held until a sixth reply that never comes.
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 0, 3, 2}));
}

TEST(SimFaults, DelayHoldsReplyBack) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.faults.delay = 1;
  // Every reply is held back by 200 ms.
  config.faults.delay_ms = 200;
  SimHost host(Transport::kUdp, config);
  const auto start = Clock::now();
  host.channel->send(wire(0xFF, 0x00FD, 0));
  ASSERT_TRUE(host.channel->reply());
  // 150 ms is the lower bound checked, leaving room below the configured 200 ms.
  EXPECT_GE(Clock::now() - start, milliseconds(150));
  EXPECT_EQ(host.sim.counters().replies_delayed, 1u);
}

TEST(SimFaults, CutAfterSentBytesTruncatesAndHangsUpTcp) {
  mvsim::SimConfig config = config_for(Transport::kTcp);
  // 12 + 5 allows the first reply in full and the first five bytes of the second.
  config.faults.cut_after_sent = 12 + 5;
  SimHost host(Transport::kTcp, config);
  StreamChannel &s = host.stream();
  s.send(wire(0xFF, 0x00FD, 1));
  s.send(wire(0xFF, 0x00FD, 2));
  Bytes expected = wire(0xFE, 0x00FD, 1);
  const Bytes second = wire(0xFE, 0x00FD, 2);
  expected.insert(expected.end(), second.begin(), second.begin() + 5);
  // Asking for up to 100 bytes gets only the 17 the cut allows.
  EXPECT_EQ(s.read_bytes(100, kQuiet), expected);
  EXPECT_TRUE(s.hung_up());

  // The device stays gone for later callers.
  auto again = StreamChannel::tcp(host.sim.tcp_port());
  // The new connection is accepted, but the request gets no reply, and the link ends.
  again->send(wire(0xFF, 0x00FD, 3));
  EXPECT_TRUE(again->hung_up());
  // One cut is counted, even though two connections ended.
  EXPECT_EQ(host.sim.counters().links_cut, 1u);
}

TEST(SimFaults, CutAfterReceivedBytesSilencesUdp) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  // Two 12-byte requests reach the 24-byte limit.
  config.faults.cut_after_received = 24;
  SimHost host(Transport::kUdp, config);
  host.channel->send(wire(0xFF, 0x00FD, 1));
  EXPECT_TRUE(host.channel->reply());
  host.channel->send(wire(0xFF, 0x00FD, 2));  // reaches the limit: answered, then cut
  EXPECT_TRUE(host.channel->reply());
  host.channel->send(wire(0xFF, 0x00FD, 3));
  // After the cut, a third request gets no reply.
  EXPECT_FALSE(host.channel->reply(kQuiet));
}

TEST(SimFaults, CorruptWriteSpoilsTheNthStoredWrite) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  // The third write that is actually stored gets corrupted.
  config.faults.corrupt_write = 3;
  SimHost host(Transport::kUdp, config);
  // Every flash write command counts; a refused one does not.
  const struct {
    uint16_t command;
    uint32_t address;
    bool stored;
  } writes[] = {
      /* 0 */ {0x002D, 0x1000, true},
      /* 1 */ {0x002D, kFlashSize, false},  // past the end: no reply, not counted
      /* 2 */ {0x00ED, 0x2000, true},
      /* 3 */ {0x002D, 0x3000, true},  // the third stored write
      /* 4 */ {0x002D, 0x4000, true},
  };
  const Bytes data = Pattern(64, 5);
  for (size_t i = 0; i < std::size(writes); ++i) {
    host.channel->send(wire(0xFF, writes[i].command, writes[i].address, data));
    // A refused write waits only kQuiet for a reply that must not come.
    const auto reply = host.channel->reply(writes[i].stored ? kWait : kQuiet);
    EXPECT_EQ(reply.has_value(), writes[i].stored) << "row " << i;
    if (reply) {
      EXPECT_EQ(*reply, wire(0xFE, writes[i].command, writes[i].address)) << "row " << i;
    }
  }
  Bytes spoilt = data;
  // Corruption inverts the first byte of the stored data.
  spoilt[0] ^= 0xFF;
  EXPECT_EQ(host.sim.flash(0x1000, 64), data);
  EXPECT_EQ(host.sim.flash(0x2000, 64), data);
  EXPECT_EQ(host.sim.flash(0x3000, 64), spoilt);
  EXPECT_EQ(host.sim.flash(0x4000, 64), data);
  // Only one write, row 3, was spoiled.
  EXPECT_EQ(host.sim.counters().writes_corrupted, 1u);
}

TEST(SimFaults, CutClosesPseudoTerminal) {
  mvsim::SimConfig config = config_for(Transport::kPty);
  config.faults.cut_after_sent = 12;
  SimHost host(Transport::kPty, config);
  host.channel->send(wire(0xFF, 0x00FD, 1));
  EXPECT_TRUE(host.channel->reply());
  EXPECT_TRUE(host.stream().hung_up());
}

// Reads the line's output speed with the Linux termios2 interface, which reports any rate as a
// plain number. Returns 0 when the ioctl fails, for example when fd is not a terminal.
uint32_t termios_rate(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
  return tio.c_ospeed;
}

TEST(SimLineRate, PacesBytesAndFollowsRateChange) {
  mvsim::SimConfig config = config_for(Transport::kPty);
  // 9600 baud with pacing: 10 bits a byte gives 960 bytes/s.
  config.pty.baud = 9600;
  config.pty.emulate_line_rate = true;
  SimHost host(Transport::kPty, config);
  StreamChannel &s = host.stream();
  // The host's end of the line starts at the configured rate.
  EXPECT_EQ(termios_rate(s.fd()), 9600u);

  // 12 bytes out and 268 back at 960 bytes/s: about 290 ms.
  auto start = Clock::now();
  s.send(wire(0xFF, 0x002C, 0));
  auto r = s.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 268u);
  // 250 ms is the lower bound checked for the roughly 290 ms transfer.
  EXPECT_GE(Clock::now() - start, milliseconds(250));

  // The answer still comes at the old rate; then the line is faster.
  start = Clock::now();
  // Asks for 921600; the reply still carries the new rate as its parameter.
  s.send(wire(0xFF, 0x002B, 921600));
  r = s.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, wire(0xFE, 0x002B, 921600));
  // 24 bytes at 960 bytes/s take 25 ms, so at least 20 ms must pass.
  EXPECT_GE(Clock::now() - start, milliseconds(20));
  // Once the probe is answered, the rate change has been applied.
  host.expect_probe_answered();
  EXPECT_EQ(host.sim.line_rate(), 921600u);
  EXPECT_EQ(termios_rate(s.fd()), 921600u);

  // Sixteen reads at the new rate, each reply still in order.
  for (uint32_t i = 0; i < 16; ++i) s.send(wire(0xFF, 0x002C, i * 256));
  for (uint32_t i = 0; i < 16; ++i) {
    r = s.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(parameter_of(*r), i * 256);
  }
}

TEST(SimLineRate, RateChangeWithoutPacingStillSetsTheLine) {
  // Pacing is off in the default pty configuration, yet the rate change must still reach the line
  // settings.
  SimHost host(Transport::kPty, config_for(Transport::kPty));
  host.channel->send(wire(0xFF, 0x002B, 1500000));
  const auto r = host.channel->reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, wire(0xFE, 0x002B, 1500000));
  host.expect_probe_answered();
  EXPECT_EQ(host.sim.line_rate(), 1500000u);
  EXPECT_EQ(termios_rate(host.stream().fd()), 1500000u);
}

std::string temp_path(const std::string &name) {
  // The process ID in the name keeps test runs in parallel from sharing a file.
  return testing::TempDir() + "sim_test_" + std::to_string(getpid()) + "_" + name;
}

Bytes read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // The whole file as bytes; empty when the file cannot be opened.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SimFlashFile, LoadsAtStartAndSavesOnRequest) {
  const std::string path = temp_path("flash.bin");
  {
    std::ofstream out(path, std::ios::binary);
    // A six-byte image, far smaller than the 4096-byte flash.
    out << "preset";
  }
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.device.flash_size = 4096;
  config.device.flash_file = path;
  SimHost host(Transport::kUdp, config);
  host.channel->send(wire(0xFF, 0x002C, 0));
  auto r = host.channel->reply();
  ASSERT_TRUE(r);
  Bytes expected = Text("preset");
  // Flash beyond the image reads as 0xFF.
  expected.resize(256, 0xFF);
  EXPECT_EQ(Bytes(r->begin() + 12, r->end()), expected);

  // 4090 + 6 = 4096: the six bytes end exactly at the last byte of flash.
  host.channel->send(wire(0xFF, 0x002D, 4090, Text("tail!!")));
  ASSERT_TRUE(host.channel->reply());
  std::string error;
  // An empty path saves to the configured flash file.
  ASSERT_TRUE(host.sim.save_flash(std::string(), &error)) << error;
  const Bytes saved = read_file(path);
  // The whole flash is saved, not only the loaded image.
  ASSERT_EQ(saved.size(), 4096u);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 6), Text("preset"));
  EXPECT_EQ(Bytes(saved.end() - 6, saved.end()), Text("tail!!"));

  const std::string other = temp_path("copy.bin");
  // The same contents can be saved to another path.
  ASSERT_TRUE(host.sim.save_flash(other, &error)) << error;
  EXPECT_EQ(read_file(other), saved);
  std::remove(path.c_str());
  std::remove(other.c_str());
}

TEST(SimFlashFile, RefusesImageLargerThanFlash) {
  const std::string path = temp_path("big.bin");
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(5000, 'x');
  }
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.device.flash_size = 4096;
  config.device.flash_file = path;
  mvsim::Simulator sim(config);
  std::string error;
  // A 5000-byte image does not fit a 4096-byte flash, so start fails and the error names the file.
  EXPECT_FALSE(sim.start(&error));
  EXPECT_NE(error.find("big.bin"), std::string::npos) << error;
  std::remove(path.c_str());
}

TEST(SimFlashFile, WritesProgramWhenUpdateEnds) {
  const std::string path = temp_path("program.bin");
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.device.program_out = path;
  // The program file is written when the end marker 002F with parameter 0xFFFFFFFF arrives.
  SimHost host(Transport::kUdp, config);
  for (const Bytes &request : {wire(0xFF, 0x002F, 0), wire(0xFF, 0x002E, 0, Text("code")),
                               wire(0xFF, 0x002F, 0xFFFFFFFF)}) {
    host.channel->send(request);
    ASSERT_TRUE(host.channel->reply());
  }
  EXPECT_EQ(read_file(path), Text("code"));
  std::remove(path.c_str());
}

// The executable as a script runs it, standard output and error captured.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string> &options) {
    int out[2];
    int err[2];
    // O_CLOEXEC keeps the pipe ends out of the child, except for the copies that dup2 makes its
    // standard output and error.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << std::strerror(errno);
      return;
    }
    out_ = out[0];
    err_ = err[0];
    // MORVANE_SIM is the executable's path, passed both as argv[0] and as the file to spawn.
    std::vector<std::string> args = {MORVANE_SIM};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char *> argv;
    // argv points into args, which must stay alive until posix_spawn returns.
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const int rc = posix_spawn(&pid_, MORVANE_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends, so reads see end of file once the child exits.
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(rc, 0) << MORVANE_SIM;
    // pid_ of -1 tells the destructor there is no child to kill.
    if (rc != 0) pid_ = -1;
  }

  ~SimProcess() {
    // A process still running at destruction is killed and reaped.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  void signal(int number) { kill(pid_, number); }

  // The first line on standard output; what came when it did not end in time.
  std::string first_line() {
    // Waits at most 10 s for the line.
    const auto deadline = Clock::now() + milliseconds(10000);
    std::string line;
    char c = 0;
    while (wait_readable(out_, deadline) && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // The exit status (128 + the signal when one ended it); -1 when the
  // process did not end within a bound against a hang, and is killed.
  int wait() {
    int status = 0;
    // waitpid is polled without blocking, through Eventually.
    const bool ended = Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // Cleared, so the destructor neither kills nor waits again.
    pid_ = -1;
    if (!ended) return -1;
    // Exit code 0 to 255, or 128 plus the signal number when a signal ended the process.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What is left of standard output and error; call after wait().
  std::string output() { return rest(out_); }
  std::string errors() { return rest(err_); }

 private:
  // Blocking reads until end of file, which comes once the child has exited and its ends of the
  // pipes are closed.
  static std::string rest(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

struct BadFlashCase {
  const char *what;
  std::string path;
  std::string message;  // expected on standard error
};

void expect_refused(const BadFlashCase &c) {
  SCOPED_TRACE(c.what);
  // UDP on port 0, so no busy port can cause the failure.
  SimProcess sim({"--udp=127.0.0.1:0", "--flash=" + c.path});
  // Exit status 1, with nothing on standard output, because the listening line never printed.
  EXPECT_EQ(sim.wait(), 1);
  EXPECT_EQ(sim.output(), "");  // it never listened
  const std::string errors = sim.errors();
  EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
}

std::string make_temp_dir(const std::string &name) {
  std::string path = temp_path(name + "_XXXXXX");
  // mkdtemp fills in the XXXXXX of path in place; the path is returned even when it fails.
  EXPECT_NE(mkdtemp(path.data()), nullptr) << std::strerror(errno);
  return path;
}

// Found out at start, not at exit when the image would be lost.
TEST(SimExecutable, RefusesUnusableFlashPaths) {
  const std::string dir = make_temp_dir("bad_flash");
  const std::string fifo = dir + "/fifo";
  // A FIFO that nothing writes to.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const BadFlashCase cases[] = {
      // 1
      {"directory", dir, "flash file " + dir + " is a directory"},
      // 2: opened for reading, a FIFO nobody writes would block
      {"FIFO", fifo, "flash file " + fifo + " is not a regular file"},
      // 3
      {"device", "/dev/null", "flash file /dev/null is not a regular file"},
      // 4
      {"missing folder", dir + "/none/flash.bin",
       "flash file " + dir + "/none/flash.bin: folder " + dir + "/none does not exist"},
      // 5: not even root creates files in /proc
      {"unwritable folder", "/proc/morvane-sim-flash.bin",
       "flash file /proc/morvane-sim-flash.bin: cannot create a file in folder /proc"},
      // 6: an existing image in such a folder could not be saved either
      {"file in unwritable folder", "/proc/version",
       "flash file /proc/version: cannot create a file in folder /proc"},
  };
  // Each case runs a separate process.
  for (const BadFlashCase &c : cases) expect_refused(c);

  struct stat st {};
  // The FIFO is still a FIFO, not replaced by a regular file.
  EXPECT_TRUE(stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  // The missing folder was not created.
  EXPECT_NE(access((dir + "/none").c_str(), F_OK), 0);
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

TEST(SimExecutable, RefusesFlashPathsItsUserMayNotUse) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads and writes whatever the permissions say; /proc stands in for an "
                    "unwritable folder "
                    "in RefusesUnusableFlashPaths";
  const std::string dir = make_temp_dir("denied_flash");
  const std::string unreadable = dir + "/unreadable.bin";
  const std::string locked = dir + "/locked";
  // The file is created, then chmod 0 removes every permission.
  std::ofstream(unreadable) << "image";
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  // Mode 0555 lets the folder be read but not written.
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  const BadFlashCase cases[] = {
      // 1
      {"unreadable file", unreadable,
       "cannot read flash file " + unreadable + ": Permission denied"},
      // 2
      {"read-only folder", locked + "/flash.bin",
       "flash file " + locked + "/flash.bin: cannot create a file in folder " + locked +
           " (Permission denied)"},
  };
  for (const BadFlashCase &c : cases) expect_refused(c);
  // Removal needs write access only to dir, not to the file or the locked folder.
  unlink(unreadable.c_str());
  rmdir(locked.c_str());
  rmdir(dir.c_str());
}

ino_t inode_of(const std::string &path) {
  struct stat st {};
  // 0 when stat fails.
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What a client wrote is on disk after SIGUSR1 and after the ending signal,
// each time as a new file renamed over the old one, never written in place.
TEST(SimExecutable, SavesFlashOnSignals) {
  for (const int ending : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(ending));
    const std::string path = temp_path("signalled.bin");
    {
      std::ofstream out(path, std::ios::binary);
      out << "preset";
    }
    // The file's inode before any save.
    const ino_t preset = inode_of(path);
    SimProcess sim({"--udp=127.0.0.1:0", "--flash=" + path, "--flash-size=64K"});
    // The listening line ends in ":port".
    const std::string line = sim.first_line();
    const size_t colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    UdpChannel client(static_cast<uint16_t>(std::stoul(line.substr(colon + 1))));

    Bytes expected = Text("preset");
    // The expected image: the preset bytes, then 0xFF up to 64 KiB.
    expected.resize(64 * 1024, 0xFF);
    // Each write updates the expected image only after its reply has arrived.
    const auto write = [&](uint16_t command, uint32_t address, const Bytes &data) {
      client.send(wire(0xFF, command, address, data));
      ASSERT_TRUE(client.reply());
      std::copy(data.begin(), data.end(), expected.begin() + address);
    };
    write(0x002D, 0x100, Pattern(1024, 1));
    // SIGUSR1 asks for a save without ending the process.
    sim.signal(SIGUSR1);
    // The save happens in the background, so the file is read through Eventually until it matches.
    EXPECT_TRUE(Eventually([&] { return read_file(path) == expected; }));
    const ino_t first_save = inode_of(path);
    // A different inode shows that a new file took the old one's name.
    EXPECT_NE(first_save, preset);

    write(0x00ED, 0x8000, Pattern(1024, 2));
    sim.signal(ending);
    // The ending signal saves again and exits with 0.
    EXPECT_EQ(sim.wait(), 0) << sim.errors();
    EXPECT_EQ(read_file(path), expected);
    EXPECT_NE(inode_of(path), first_save);
    // No ".tmp" file is left behind.
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
    std::remove(path.c_str());
  }
}

TEST(SimStart, ReportsWhereItListens) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  // TCP takes the UDP settings: enabled, with port 0.
  config.tcp = config.udp;
  config.pty.enabled = true;
  mvsim::Simulator sim(config);
  ASSERT_TRUE(sim.start());
  EXPECT_NE(sim.udp_port(), 0);
  EXPECT_NE(sim.tcp_port(), 0);
  EXPECT_EQ(sim.listening_line(),
            "morvane-sim: listening udp 127.0.0.1:" + std::to_string(sim.udp_port()) +
                " tcp 127.0.0.1:" + std::to_string(sim.tcp_port()) + " pty " + sim.pty_path());
  // A second start fails while the simulator is running.
  EXPECT_FALSE(sim.start());  // already running
  sim.stop();
  EXPECT_FALSE(sim.running());
}

TEST(SimStart, FailsWithoutTransportOrOnBadAddress) {
  std::string error;
  // A default SimConfig enables no transport.
  EXPECT_FALSE(mvsim::Simulator(mvsim::SimConfig()).start(&error));
  EXPECT_EQ(error, "no transport enabled");

  mvsim::SimConfig config = config_for(Transport::kUdp);
  // 300 is not a valid IPv4 octet, and the error names the address.
  config.udp.address = "300.1.2.3";
  EXPECT_FALSE(mvsim::Simulator(config).start(&error));
  EXPECT_NE(error.find("300.1.2.3"), std::string::npos) << error;
}

TEST(SimCommandLine, ParsesOptions) {
  mvsim::CommandLine cl;
  std::string error;
  // No options at all gives UDP on port 5100.
  ASSERT_TRUE(mvsim::parse_command_line({}, cl, error));
  EXPECT_TRUE(cl.config.udp.enabled);
  EXPECT_EQ(cl.config.udp.port, 5100);

  ASSERT_TRUE(mvsim::parse_command_line(
      {"--tcp=0.0.0.0:0", "--pty", "--baud", "9600", "--line-rate", "--flash-size=16M",
       "--packet-size=1024", "--device-text", "X", "--no-boot-answer", "--seed=7", "--drop=0.5",
       "--delay-ms=30", "--cut-after-sent=99", "--corrupt-write=5"},
      cl, error))
      << error;
  // Naming --tcp turns off the default UDP.
  EXPECT_FALSE(cl.config.udp.enabled);
  EXPECT_TRUE(cl.config.tcp.enabled);
  EXPECT_EQ(cl.config.tcp.address, "0.0.0.0");
  EXPECT_EQ(cl.config.tcp.port, 0);
  EXPECT_TRUE(cl.config.pty.enabled);
  EXPECT_EQ(cl.config.pty.baud, 9600u);
  EXPECT_TRUE(cl.config.pty.emulate_line_rate);
  // The suffix M means 2^20, so 16M is 16 << 20.
  EXPECT_EQ(cl.config.device.flash_size, 16u << 20);
  EXPECT_EQ(cl.config.device.packet_size, 1024u);
  EXPECT_EQ(cl.config.device.device_text, "X");
  EXPECT_FALSE(cl.config.device.boot_answer);
  EXPECT_EQ(cl.config.faults.seed, 7u);
  EXPECT_EQ(cl.config.faults.drop, 0.5);
  EXPECT_EQ(cl.config.faults.delay_ms, 30u);
  EXPECT_EQ(cl.config.faults.cut_after_sent, 99u);
  EXPECT_EQ(cl.config.faults.corrupt_write, 5u);

  // A bare port keeps the default address 127.0.0.1.
  ASSERT_TRUE(mvsim::parse_command_line({"--udp=6000"}, cl, error));
  EXPECT_EQ(cl.config.udp.address, "127.0.0.1");
  EXPECT_EQ(cl.config.udp.port, 6000);
  ASSERT_TRUE(mvsim::parse_command_line({"-h"}, cl, error));
  EXPECT_TRUE(cl.help);
}

TEST(SimCommandLine, RejectsBadOptions) {
  const std::vector<std::vector<std::string>> bad = {
      {"--nope"},
      {"stray"},
      {"--drop=1.5"},
      {"--drop=-0.1"},
      {"--drop"},
      {"--baud=0"},
      {"--baud=fast"},
      {"--udp=host:port"},
      {"--udp=70000"},
      {"--flash-size=0"},
      {"--flash-size=2G"},
      {"--pty=1"},
      {"--packet-size=65536"},
      {"--printer", "--paper-out-after=0"},
      {"--seed=-1"},
      {"--printer", "--tcp"},
      {"--tcp=0", "--printer"},
      {"--printer=host"},
      {"--rt-status=1,2,3"},
      {"--rt-status=1,2,3,4,5"},
      {"--rt-status=256,0,0,0"},
      {"--rt-status=1,,3,4"},
      {"--status-interval=soon"},
      {"--status-level=65536"},
      {"--silent=1"},
      {"--printer", "--paper-width=500"},
      {"--printer", "--paper-out="},
      {"--paper-out=/tmp"},
  };
  for (const auto &args : bad) {
    mvsim::CommandLine cl;
    std::string error;
    // The first argument identifies the failing case, and every refusal must come with a message.
    EXPECT_FALSE(mvsim::parse_command_line(args, cl, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(SimCommandLine, HelpNamesEveryOption) {
  const std::string help = mvsim::usage_text();
  // usage_text must mention every option, along with the Usage and Examples sections.
  for (const char *option : {"--udp",
                             "--tcp",
                             "--pty",
                             "--baud",
                             "--line-rate",
                             "--flash=",
                             "--flash-size",
                             "--device-text",
                             "--packet-size",
                             "--battery-text",
                             "--serial",
                             "--program-out",
                             "--no-boot-answer",
                             "--seed",
                             "--drop",
                             "--corrupt",
                             "--duplicate",
                             "--delay=",
                             "--delay-ms",
                             "--reorder",
                             "--cut-after-sent",
                             "--cut-after-received",
                             "--corrupt-write",
                             "--printer",
                             "--status-interval",
                             "--status-level",
                             "--rt-status",
                             "--no-print-result",
                             "--wrong-answer",
                             "--silent",
                             "--malformed-status",
                             "--split-status",
                             "--interleave-status",
                             "--paper-end",
                             "--paper-width",
                             "--paper-out",
                             "--help",
                             "--version",
                             "Usage:",
                             "Examples:"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Started as a script would inside a network namespace: the network
// printer alone, answering a query from the host side.
TEST(SimExecutable, PlaysANetworkPrinterInsideANamespace) {
  netsetup_test::PrinterNetwork network;
  // Skipped when the test network cannot be set up.
  if (!network.Ready()) GTEST_SKIP() << "no test network: " << network.Reason();
  std::unique_ptr<SimProcess> sim;
  // The process is spawned inside the callback, so it starts on the printer's side of the network.
  network.OnPrinterSide(0, [&] {
    sim = std::make_unique<SimProcess>(std::vector<std::string>{"--netprinter", "--net-name=Lab"});
  });
  EXPECT_EQ(sim->first_line(),
            "morvane-sim: listening netprinter 02-4D-56-00-00-01 udp 0.0.0.0:3289,22222,10000");
  netsetup_test::HostSocket host(network, netsetup_test::PrinterNetwork::kHost[0], 0);
  // A 14-byte query sent from the host side to the printer's port 3289.
  host.Send({'E', 'P', 'S', 'O', 'N', 'Q', 3, 0, 0, 1, 0, 0, 0, 0},
            netsetup_test::PrinterNetwork::kPrinter[0], 3289);
  const auto reply = host.Receive();
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->bytes.size(), 184u);
  // Bytes 56 to 58 of the 184-byte reply hold the name given by --net-name.
  EXPECT_EQ(std::string(reply->bytes.begin() + 56, reply->bytes.begin() + 59), "Lab");
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait(), 0);
}

// Printing on paper: each sheet a PNG as wide as the paper, announced on
// standard output as it is written.
TEST(SimExecutable, AnnouncesEachSheetItPrints) {
  const std::string dir = make_temp_dir("paper");
  SimProcess sim(
      {"--printer=127.0.0.1:0", "--status-interval=0", "--paper-width=384", "--paper-out=" + dir});
  const std::string listening = sim.first_line();
  const size_t colon = listening.rfind(':');
  ASSERT_NE(colon, std::string::npos) << listening;
  // The port is the number after the last colon of the listening line.
  auto host = StreamChannel::tcp(static_cast<uint16_t>(std::stoi(listening.substr(colon + 1))));
  // Two lines of text, each followed by a two-byte escape sequence; one sheet is expected for
  // each.
  host->send({'o', 'n', 'e', '\n', 0x1B, 0x69, 't', 'w', 'o', '\n', 0x1B, 0x6D});
  for (const char *name : {"/sheet-0001.png", "/sheet-0002.png"}) {
    const std::string path = dir + name;
    // Each sheet is announced on standard output once it is written.
    EXPECT_EQ(sim.first_line(), "sheet: " + path);
    std::ifstream png(path, std::ios::binary);
    Bytes head(24);
    png.read(reinterpret_cast<char *>(head.data()), head.size());
    // The signature, then the header chunk: width and height, big-endian.
    EXPECT_EQ(Bytes(head.begin() + 1, head.begin() + 4), (Bytes{'P', 'N', 'G'}));
    // The IHDR width 0x180 = 384 and height 32, each big-endian at bytes 16 and 20.
    EXPECT_EQ(Bytes(head.begin() + 16, head.end()), (Bytes{0, 0, 1, 0x80, 0, 0, 0, 32}));
    unlink(path.c_str());
  }
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.wait(), 0);
  rmdir(dir.c_str());
}

TEST(SimCommandLine, ParsesPrinterOptions) {
  mvsim::CommandLine cl;
  std::string error;
  ASSERT_TRUE(mvsim::parse_command_line({"--printer"}, cl, error)) << error;
  EXPECT_TRUE(cl.config.printer.enabled);
  EXPECT_TRUE(cl.config.tcp.enabled);
  EXPECT_FALSE(cl.config.udp.enabled);
  EXPECT_EQ(cl.config.tcp.address, "127.0.0.1");
  EXPECT_EQ(cl.config.tcp.port, 9100);

  ASSERT_TRUE(mvsim::parse_command_line(
      {"--printer=0.0.0.0:0", "--pty", "--udp", "--status-interval=250", "--status-level=1",
       "--rt-status=0x12,0x1A,18,0", "--no-print-result", "--wrong-answer", "--silent",
       "--malformed-status", "--split-status", "--interleave-status", "--paper-end",
       "--paper-width=384", "--paper-out=/tmp/paper", "--no-status-packets",
       "--paper-out-after=5"},
      cl, error))
      << error;
  EXPECT_EQ(cl.config.tcp.address, "0.0.0.0");
  EXPECT_EQ(cl.config.tcp.port, 0);
  EXPECT_TRUE(cl.config.pty.enabled);
  EXPECT_TRUE(cl.config.udp.enabled);
  const mvsim::PrinterBehaviour &b = cl.config.printer.behaviour;
  EXPECT_EQ(b.status_interval_ms, 250u);
  EXPECT_EQ(b.status_level, 1);
  // --rt-status accepts hex and decimal values alike.
  EXPECT_EQ(b.rt_status, (std::array<uint8_t, 4>{0x12, 0x1A, 18, 0}));
  EXPECT_FALSE(b.answer_print_result);
  EXPECT_TRUE(b.wrong_answer && b.silent && b.malformed_status && b.split_status &&
              b.interleave_status && b.paper_out);
  EXPECT_FALSE(b.status_packets);
  const mvsim::PaperConfig &paper = cl.config.printer.paper;
  EXPECT_EQ(paper.out_after_lines, 5u);
  EXPECT_EQ(paper.width, 384);
  EXPECT_EQ(paper.out_dir, "/tmp/paper");
  // Sheets are announced unless an option says otherwise.
  EXPECT_TRUE(paper.announce);
}

// ---- The receipt printer, seen from a raw host ----

// 53 d1..d5 type check.
Bytes status(uint8_t type, const Bytes &d) {
  // Lead byte 0x53, data bytes d[0] to d[4], the type, then a check byte; d must hold five bytes.
  Bytes p = {0x53, d[0], d[1], d[2], d[3], d[4], type, 0};
  // The check is the XOR of the first seven bytes; for kBasicStatus that is 0x51.
  for (int i = 0; i < 7; ++i) p[7] ^= p[i];
  return p;
}

// The printer's received counter (type 3, big-endian) and lines printed
// (type 2, little-endian).
Bytes received_count(uint32_t n) {
  // Most significant byte first in d1 to d4, with d5 zero: 6 gives 00 00 00 06 00.
  return status(3, {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0});
}
Bytes printed_count(uint32_t n) {
  // Least significant byte first: 3 lines gives 03 00 00 00 00.
  return status(2, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                    static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24), 0});
}

// What the default behaviour sends as its basic status.
const Bytes kBasicStatus = status(0, {0x00, 0x00, 0x00, 0x00, 0x02});

// Enables the printer on top of the transport's plain settings, so that transport speaks the
// printer protocol.
mvsim::SimConfig printer_config(Transport transport, const mvsim::PrinterBehaviour &behaviour) {
  mvsim::SimConfig config = config_for(transport);
  config.printer.enabled = true;
  config.printer.behaviour = behaviour;
  return config;
}

// Stream transports only, since the answers are read through stream().
class SimPrinterTest : public testing::TestWithParam<Transport> {};

INSTANTIATE_TEST_SUITE_P(Streams, SimPrinterTest, testing::Values(Transport::kTcp, Transport::kPty),
                         transport_name);

// Each request in one write; the answer, then the counters of what came.
TEST_P(SimPrinterTest, AnswersByteForByte) {
  mvsim::PrinterBehaviour behaviour;
  // No basic status packets at all, so every expected byte below is an answer or a counter.
  behaviour.status_interval_ms = 0;
  // Answers to the queries 10 04 01 to 10 04 04.
  behaviour.rt_status = {0x12, 0x16, 0x1E, 0x72};
  SimHost host(GetParam(), printer_config(GetParam(), behaviour));
  ASSERT_TRUE(host.started);
  Bytes broken_header = wire(0xFF, 0x0020, 0, Text("DEVICE??"));
  // Breaking the header check makes the printer treat the packet's bytes as data.
  broken_header[10] ^= 0x01;
  // Per row: the single write, its answer, and the line feeds it adds.
  const struct {
    const char *what;
    Bytes request;
    Bytes answer;
    uint32_t lines;
  } rows[] = {
      /*0*/ {"printer status", {0x10, 0x04, 0x01}, {0x12}, 0},
      /*1*/
      {"the four real-time statuses",
       {0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04},
       {0x12, 0x16, 0x1E, 0x72},
       0},
      /*2*/ {"no fifth status", {0x10, 0x04, 0x05}, {}, 0},
      /*3*/
      {"print result 3",
       {0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x03, 0x00, 0x00, 0x00},
       {0x37, 0x22, 0x03, 0x00, 0x00, 0x00, 0x00},
       0},
      /*4*/
      {"print result, all four ID bytes",
       {0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x04, 0x03, 0x02, 0x01},
       {0x37, 0x22, 0x04, 0x03, 0x02, 0x01, 0x00},
       0},
      // CRC-16/CCITT-FALSE of 31 32 33 34 is 5349; r3, r1, r2 = 8, 0, CB.
      /*5*/
      {"challenge",
       {0x1F, 0x28, 0x63, 0x0A, 0x00, 0x1B, 0x40, 0x31, 0x32, 0x02, 0x00, 0x33, 0x34, 0x1B, 0x40},
       {0x53, 0x53, 0x49, 0x08, 0x00, 0xCB, 0x01, 0x8B},
       0},
      /*6*/
      {"challenge of zeros, padded as a USB write",
       Joined({{0x1F, 0x28, 0x63, 0x0A, 0x00, 0x1B, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B,
                0x40},
               Bytes(49, 0x00)}),
       status(1, {0x84, 0xC0, 0x08, 0x00, 0xCB}), 0},
      /*7*/
      {"clear buffer, clear error",
       Joined({{0x10, 0x05, 0xFF, 0x01, 0x02, 0x10, 0x05, 0x01}, Bytes(61, 0x00)}),
       {},
       0},
      /*8*/ {"text with two line feeds", Text("ab\ncd\n"), {}, 2},
      /*9*/
      {"device query", wire(0xFF, 0x0020, 0, Text("DEVICE??")),
       wire(0xFE, 0x0020, 0, Text("MORVANE-SIM V1.0 PaketSize:1024")), 0},
      // Its 03 and what follows are data: the line feed inside counts.
      /*10*/ {"a broken update header", Joined({broken_header, Text("\n")}), {}, 1},
      // A 0A inside a command's parameters is no line feed.
      /*11*/
      {"settings packet",
       Joined({{0x1F, 0x53}, Bytes(8, 0x00), {0x13, 0x0A}, Bytes(19, 0x00)}),
       {},
       0},
  };
  // The counters accumulate over the connection, so the expected values are running totals.
  uint32_t received = 0, lines = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    host.channel->send(rows[i].request);
    // Padding counts: rows 6 and 7 add 64 and 69 bytes.
    received += static_cast<uint32_t>(rows[i].request.size());
    lines += rows[i].lines;
    Bytes expected = rows[i].answer;
    // Only rows that printed get a lines-printed packet, carrying the total so far.
    if (rows[i].lines != 0) expected = Joined({expected, printed_count(lines)});
    // A received-count packet closes every row.
    expected = Joined({expected, received_count(received)});
    // Exactly the expected bytes are read, so any surplus shows up in a later row.
    EXPECT_EQ(host.stream().read_bytes(expected.size()), expected)
        << "row " << i << ": " << rows[i].what;
  }
  // Nothing remains after the last row.
  EXPECT_TRUE(host.stream().read_bytes(1, kQuiet).empty());
  const mvsim::PrinterCounters c = host.sim.printer_counters();
  EXPECT_EQ(c.bytes_received, received);
  EXPECT_EQ(c.lines_printed, 3u);
  // 1 + 4 + 1 queries; the unanswered fifth counts too.
  EXPECT_EQ(c.rt_queries, 6u);
  // The ID bytes read little-endian.
  EXPECT_EQ(c.print_result_ids, (std::vector<uint32_t>{3, 0x01020304}));
  EXPECT_EQ(c.challenges, 2u);
  // Only the 15 command bytes are kept, not the padding.
  EXPECT_EQ(c.last_challenge, Bytes(rows[6].request.begin(), rows[6].request.begin() + 15));
  EXPECT_EQ(c.clear_buffer, 1u);
  EXPECT_EQ(c.clear_error, 1u);
  EXPECT_EQ(c.basic_status_sent, 0u);
  EXPECT_EQ(c.status_packets_sent, 16u);  // 12 received counts, 2 answers, 2 printed counts
}

// Basic status packets begin once the host has said something, and follow
// the behaviour as it changes.
TEST_P(SimPrinterTest, ReportsStatusOnceTheHostSpeaks) {
  mvsim::PrinterBehaviour behaviour;
  // Basic status every 20 ms once the host has spoken.
  behaviour.status_interval_ms = 20;
  SimHost host(GetParam(), printer_config(GetParam(), behaviour));
  ASSERT_TRUE(host.started);
  StreamChannel &s = host.stream();
  // Silence until the host sends a byte.
  EXPECT_TRUE(s.read_bytes(1, kQuiet).empty());
  s.send({0x00});
  // Basic status and the counter for one byte: 16 bytes.
  EXPECT_EQ(s.read_bytes(16), Joined({kBasicStatus, received_count(1)}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.read_bytes(8), kBasicStatus) << i;

  behaviour.status_level = 0x0105;
  behaviour.error_status = 0x04;
  behaviour.info_status = 0x80;
  behaviour.paper_out = true;
  // Takes effect while the printer runs. The new packet has info 0x80, error 0x04 with bit 0 for
  // paper out, and status_level 0x0105 in its last two bytes.
  host.sim.set_printer_behaviour(behaviour);
  // Paper out adds error bit 0 and changes the real-time answers.
  const Bytes changed = status(0, {0x00, 0x80, 0x05, 0x01, 0x05});
  // Older packets may still be in the stream, so reads go on through Eventually until the changed
  // one appears.
  ASSERT_TRUE(Eventually([&] { return s.read_bytes(8) == changed; }));
  // Four queries and a print-result request for ID 1 in one write.
  s.send({0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04,  //
          0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x01, 0x00, 0x00, 0x00});
  Bytes answers;
  // A 0x53 byte marks a status packet, whose other seven bytes are skipped; the answers never
  // equal 0x53.
  while (answers.size() < 4) {
    const Bytes next = s.read_bytes(1);
    ASSERT_EQ(next.size(), 1u);
    if (next[0] == 0x53) {
      s.read_bytes(7);  // a status packet between
      continue;
    }
    answers.push_back(next[0]);
  }
  // The answers keep query order, and the first two differ from the default answer of 0x12.
  EXPECT_EQ(answers, (Bytes{0x1A, 0x32, 0x12, 0x72}));
  // No print result with the paper out: only status packets follow.
  for (int i = 0; i < 5; ++i) {
    // A print result would begin with 0x37, so only status packets may follow.
    EXPECT_EQ(s.read_bytes(1), Bytes{0x53}) << i;
    s.read_bytes(7);
  }
}

// What a test may ask of the printer, each on a fresh one.
TEST_P(SimPrinterTest, RequestedMisbehaviour) {
  // Two queries, 6 bytes, matching received_count(6).
  const Bytes rt_query = {0x10, 0x04, 0x01, 0x10, 0x04, 0x02};
  // With wrong_answer, the reply has 0x4A where the right one has 0x49, and a check of 0x8B ^ 0x03
  // = 0x88.
  const Bytes challenge = {0x1F, 0x28, 0x63, 0x0A, 0x00, 0x1B, 0x40, 0x31,
                           0x32, 0x02, 0x00, 0x33, 0x34, 0x1B, 0x40};
  // ID 5 and 11 bytes, matching received_count(11).
  const Bytes print_result = {0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x05, 0x00, 0x00, 0x00};
  Bytes malformed_basic = kBasicStatus;
  // The check byte inverted, the data unchanged; the counter below is spoilt the same way.
  malformed_basic[7] ^= 0xFF;
  Bytes malformed_count = received_count(6);
  malformed_count[7] ^= 0xFF;
  const struct {
    const char *what;
    void (*behave)(mvsim::PrinterBehaviour &);
    Bytes request;
    Bytes answer;  // all that comes
  } rows[] = {
      /*0*/ {"silent", [](mvsim::PrinterBehaviour &b) { b.silent = true; }, rt_query, {}},
      /*1*/
      {"malformed status", [](mvsim::PrinterBehaviour &b) { b.malformed_status = true; }, rt_query,
       Joined({malformed_basic, {0x12, 0x12}, malformed_count})},
      /*2*/
      {"split status", [](mvsim::PrinterBehaviour &b) { b.split_status = true; }, rt_query,
       Joined({kBasicStatus, {0x12, 0x12}, received_count(6)})},
      /*3*/
      {"interleaved status", [](mvsim::PrinterBehaviour &b) { b.interleave_status = true; },
       rt_query,
       Joined({kBasicStatus, {0x12}, kBasicStatus, {0x12}, kBasicStatus, received_count(6)})},
      /*4*/
      {"wrong answer", [](mvsim::PrinterBehaviour &b) { b.wrong_answer = true; }, challenge,
       Joined(
           {kBasicStatus, {0x53, 0x53, 0x4A, 0x08, 0x00, 0xCB, 0x01, 0x88}, received_count(15)})},
      /*5*/
      {"status level 1", [](mvsim::PrinterBehaviour &b) { b.status_level = 1; }, print_result,
       Joined({status(0, {0x00, 0x00, 0x00, 0x00, 0x01}),
               {0x37, 0x22, 0x05, 0x00, 0x00, 0x00, 0x00},
               received_count(11)})},
      /*6*/
      {"no print result", [](mvsim::PrinterBehaviour &b) { b.answer_print_result = false; },
       print_result, Joined({kBasicStatus, received_count(11)})},
  };
  // Each row gets a fresh simulator, so the first basic status and the counters start over.
  for (size_t i = 0; i < std::size(rows); ++i) {
    mvsim::PrinterBehaviour behaviour;
    behaviour.status_interval_ms = 60000;  // one basic status, when the host first speaks
    // Sets the row's one flag.
    rows[i].behave(behaviour);
    SimHost host(GetParam(), printer_config(GetParam(), behaviour));
    ASSERT_TRUE(host.started);
    host.channel->send(rows[i].request);
    // One byte more than expected, with twice the quiet time, proves nothing follows; the silent
    // row gets no basic status either.
    EXPECT_EQ(host.stream().read_bytes(rows[i].answer.size() + 1, kQuiet * 2), rows[i].answer)
        << "row " << i << ": " << rows[i].what;
  }
}

TEST_P(SimPrinterTest, CutOnRequest) {
  mvsim::PrinterBehaviour behaviour;
  SimHost host(GetParam(), printer_config(GetParam(), behaviour));
  ASSERT_TRUE(host.started);
  host.channel->send({0x10, 0x04, 0x01});
  // 8 + 1 + 8 = 17 bytes.
  EXPECT_EQ(host.stream().read_bytes(17), Joined({kBasicStatus, {0x12}, received_count(3)}));
  // Closes the printer's links; hung_up reads until end of file or an error.
  host.sim.cut_printer_links();
  EXPECT_TRUE(host.stream().hung_up());
}

// The update protocol stays on UDP; TCP and the pseudo-terminal say they
// are the printer's.
TEST(SimStart, ReportsThePrinterPorts) {
  // The printer on TCP, with UDP and the pty added below.
  mvsim::SimConfig config = printer_config(Transport::kTcp, {});
  config.udp.enabled = true;
  config.udp.port = 0;
  config.pty.enabled = true;
  mvsim::Simulator sim(config);
  ASSERT_TRUE(sim.start());
  EXPECT_EQ(sim.listening_line(),
            "morvane-sim: listening udp 127.0.0.1:" + std::to_string(sim.udp_port()) +
                " printer tcp 127.0.0.1:" + std::to_string(sim.tcp_port()) + " printer pty " +
                sim.pty_path());
  UdpChannel udp(sim.udp_port());
  // A real-time query on UDP goes unanswered and is not counted by the printer; only the probe
  // after it is answered.
  udp.send({0x10, 0x04, 0x01});
  udp.send(wire(0xFF, 0x00FD, 1));
  const auto r = udp.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, wire(0xFE, 0x00FD, 1));
  EXPECT_EQ(sim.printer_counters().rt_queries, 0u);
}

}  // namespace
