// The update device over each transport: replies byte for byte, flash
// writes, windows, bad packets, and streams that carry noise.
#include "raw_host.h"

namespace sim_test {
namespace {

// Each test gets its own simulator and connected host, with the whole flash preset to a known
// pattern. Reads can then be predicted, and untouched bytes checked afterwards.
class SimTransportTest : public testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    host = std::make_unique<SimHost>(GetParam(), config_for(GetParam()));
    ASSERT_TRUE(host->started);
    // reply_cases builds the same Pattern(kFlashSize, 0x11), so the data it expects from reads
    // matches what SetUp stored.
    host->sim.fill_flash(0, Pattern(kFlashSize, 0x11));
  }

  std::unique_ptr<SimHost> host;
};

// Every test in this fixture runs over UDP, TCP and the pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(All, SimTransportTest,
                         testing::Values(Transport::kUdp, Transport::kTcp, Transport::kPty),
                         transport_name);

// One request and what must come back. When no reply is expected, the test sends a probe instead
// and requires its answer to come next.
struct ReplyCase {
  const char *what;
  Bytes request;
  std::optional<Bytes> reply;  // nothing: the device stays silent
};

std::vector<ReplyCase> reply_cases() {
  // Identical to the pattern SetUp writes, so at() yields exactly the bytes a read must return.
  const Bytes flash = Pattern(kFlashSize, 0x11);
  // Copies size bytes from address. Callers keep address + size within kFlashSize, because the
  // iterators are not checked.
  const auto at = [&](size_t address, size_t size) {
    return Bytes(flash.begin() + address, flash.begin() + address + size);
  };
  // A read returns 256 bytes, fewer near the end of flash and none at or past it. A write that
  // does not fit entirely gets no reply at all: kFlashSize - 3 with 3 bytes is answered,
  // kFlashSize - 2 is not.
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

// For cases with no reply, the probe proves the request was handled and produced nothing. A stray
// reply would arrive first and fail the probe's comparison.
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
  // Five command codes that all store to flash, each tried at its own 0x1000-aligned address.
  const uint16_t writes[] = {0x002D, 0x00ED, 0x00AD, 0x003D, 0x00BD};
  for (size_t i = 0; i < 5; ++i) {
    ch.send(wire(0xFF, writes[i], static_cast<uint32_t>(0x1000 * (i + 1)),
                 Pattern(300, static_cast<uint32_t>(i))));
    // Waiting for each reply means every write is stored before the checks below.
    ASSERT_TRUE(ch.reply());
  }
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(host->sim.flash(0x1000 * (i + 1), 300), Pattern(300, static_cast<uint32_t>(i))) << i;
  // The byte just past the first 300-byte write still holds SetUp's pattern, so writes do not
  // spill over.
  EXPECT_EQ(host->sim.flash(0x1000 + 300, 1), Bytes{Pattern(kFlashSize, 0x11)[0x1000 + 300]});

  // Begin clears an earlier program; data goes to its offsets.
  for (const Bytes &request :
       {wire(0xFF, 0x002E, 0, Text("old program")), wire(0xFF, 0x002F, 0),
        wire(0xFF, 0x002E, 4, Text("4567")), wire(0xFF, 0x002E, 0, Text("0123"))}) {
    // "old program" is cleared by the 002F begin with parameter 0. Data at offsets 4 and 0 then
    // assemble into "01234567", whatever order they arrive in.
    ch.send(request);
    ASSERT_TRUE(ch.reply());
  }
  EXPECT_EQ(host->sim.program(), Text("01234567"));
  // The program counts as complete only after 002F with parameter 0xFFFFFFFF.
  EXPECT_FALSE(host->sim.program_complete());
  ch.send(wire(0xFF, 0x002F, 0xFFFFFFFF));
  ASSERT_TRUE(ch.reply());
  EXPECT_TRUE(host->sim.program_complete());

  ch.send(wire(0xFF, 0x0061, 0, Text(std::string("name\0pass\0", 10))));
  // 0x0061 gets no reply, so a probe confirms it was handled. last_data keeps the payload with its
  // embedded zero bytes.
  host->expect_probe_answered();
  EXPECT_EQ(host->sim.last_data(0x0061), Text(std::string("name\0pass\0", 10)));
  // A command that was never sent has empty last data.
  EXPECT_TRUE(host->sim.last_data(0x0064).empty());
}

// Windows of 16 packets back to back, as the update tool sends them; over
// a whole megabyte, so that long-stream bookkeeping is crossed.
TEST_P(SimTransportTest, WindowedTransferRoundTrips) {
  Channel &ch = *host->channel;
  const Bytes image = Pattern(kFlashSize, 0x5A);
  const size_t packet = 1024;
  const size_t window = 16;
  // 1 MiB in windows of 16 × 1024 bytes gives 64 windows.
  for (size_t base = 0; base < image.size(); base += packet * window) {
    // All 16 writes of a window go out before any reply is read, so up to 16 requests are
    // outstanding.
    for (size_t k = 0; k < window; ++k) {
      const size_t off = base + k * packet;
      ch.send(wire(0xFF, 0x002D, static_cast<uint32_t>(off),
                   Bytes(image.begin() + off, image.begin() + off + packet)));
    }
    for (size_t k = 0; k < window; ++k) {
      const auto r = ch.reply();
      ASSERT_TRUE(r);
      // Replies must come in send order; each one echoes its write's offset as the parameter.
      EXPECT_EQ(parameter_of(*r), base + k * packet);
    }
  }
  EXPECT_EQ(host->sim.flash(0, image.size()), image);

  Bytes read_back;
  // Reads return 256 bytes each, so the read-back takes 4096 requests in windows of 16.
  for (size_t base = 0; base < image.size(); base += 256 * window) {
    for (size_t k = 0; k < window; ++k)
      ch.send(wire(0xFF, 0x002C, static_cast<uint32_t>(base + k * 256)));
    for (size_t k = 0; k < window; ++k) {
      const auto r = ch.reply();
      ASSERT_TRUE(r);
      // The 12-byte header is skipped and only the data is kept.
      read_back.insert(read_back.end(), r->begin() + 12, r->end());
    }
  }
  EXPECT_EQ(read_back, image);
  const mvsim::Counters counters = host->sim.counters();
  // 1 MiB / 1024 = 1024 writes, and 1 MiB / 256 = 4096 reads.
  EXPECT_EQ(counters.packets_of(0x002D), image.size() / packet);
  EXPECT_EQ(counters.packets_of(0x002C), image.size() / 256);
  // Every request was answered exactly once, and nothing else was sent.
  EXPECT_EQ(counters.replies_sent, image.size() / packet + image.size() / 256);
  EXPECT_EQ(counters.bad_packets, 0u);
}

struct BadCase {
  const char *what;
  Bytes bytes;
};

std::vector<BadCase> bad_cases() {
  Bytes bad_header = wire(0xFF, 0x00FD, 0);
  // Flipping the low bit of byte 10, the header check, makes it disagree with bytes 0 to 9.
  bad_header[10] ^= 0x01;
  Bytes bad_data = wire(0xFF, 0x002D, 0, Text("abc"));
  // Byte 11 holds the XOR of the data; flipping it breaks the data check alone.
  bad_data[11] ^= 0x01;
  Bytes flipped_data = wire(0xFF, 0x002D, 0, Text("abc"));
  // Byte 13 is the second data byte. Changing it leaves both stored checks as they were, so they
  // no longer match the data.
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
    // The counters are reset for each case, so each one must count exactly one bad packet.
    host->sim.reset_counters();
    host->channel->send(c.bytes);
    host->expect_probe_answered();
    const mvsim::Counters counters = host->sim.counters();
    EXPECT_EQ(counters.bad_packets, 1u);
    EXPECT_EQ(counters.packets_of(0x002D), 0u);
    EXPECT_EQ(counters.replies_sent, 1u);  // the probe's
  }
  // Three of the bad packets were writes to address 0. Flash there still holds the pattern, so
  // none of them was stored.
  EXPECT_EQ(host->sim.flash(0, 3), Bytes(Pattern(3, 0x11)));
}

TEST_P(SimTransportTest, CountsRequestsPerCommand) {
  // Three settings packets of 12 + 16 = 28 bytes each, none of which is answered.
  for (int i = 0; i < 3; ++i) host->channel->send(wire(0xFF, 0x0060, 0, Pattern(16, 0)));
  host->channel->send(wire(0xFF, 0x002C, 0));
  ASSERT_TRUE(host->channel->reply());
  // The probe is itself a 0x00FD packet, which is why packets_of(0x00FD) is 1.
  host->expect_probe_answered();
  const mvsim::Counters counters = host->sim.counters();
  EXPECT_EQ(counters.packets_of(0x0060), 3u);
  EXPECT_EQ(counters.packets_of(0x002C), 1u);
  EXPECT_EQ(counters.packets_of(0x00FD), 1u);
  EXPECT_EQ(counters.replies_sent, 2u);
  // 3 × 28 for the settings packets, 12 for the read request and 12 for the probe.
  EXPECT_EQ(counters.bytes_received, 3 * 28u + 12 + 12);
  // The read reply is 12 + 256 = 268 bytes, and the probe's reply adds 12.
  EXPECT_EQ(counters.bytes_sent, 268u + 12);
}

// Streams carry garbage and broken headers between packets; the device
// must find the next real one.
class SimStreamTest : public testing::TestWithParam<Transport> {
 protected:
  // No flash preset here; only packet framing is tested.
  void SetUp() override {
    host = std::make_unique<SimHost>(GetParam(), config_for(GetParam()));
    ASSERT_TRUE(host->started);
  }

  std::unique_ptr<SimHost> host;
};

// Only byte streams can carry noise between packets; each UDP datagram stands on its own.
INSTANTIATE_TEST_SUITE_P(Streams, SimStreamTest, testing::Values(Transport::kTcp, Transport::kPty),
                         transport_name);

TEST_P(SimStreamTest, FindsPacketsAfterNoiseAndBrokenHeaders) {
  const Bytes good = wire(0xFF, 0x00FD, 9);
  // A broken header whose third byte starts the real packet.
  Bytes hidden = {0x03, 0x99};
  // hidden already ends with the good packet, so the loop below adds nothing to it.
  hidden.insert(hidden.end(), good.begin(), good.end());
  // A header that fails its check and hides a start byte that is no packet.
  Bytes false_start = wire(0xFF, 0x00FD, 0x03);
  // Flipping bit 4 of the header check breaks only the check byte.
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
    // Every case except hidden gets the good packet appended after its noise.
    if (c.bytes != hidden) stream.insert(stream.end(), good.begin(), good.end());
    host->channel->send(stream);
    const auto r = host->channel->reply();
    ASSERT_TRUE(r);
    // Exactly one reply comes back, for the good packet with parameter 9.
    EXPECT_EQ(*r, wire(0xFE, 0x00FD, 9));
    host->expect_probe_answered();
    // Bytes before a start byte are skipped without counting, so plain noise gives 0.
    EXPECT_EQ(host->sim.counters().bad_packets, c.bad);
  }
}

TEST_P(SimStreamTest, AnswersBootProbeOutsidePackets) {
  StreamChannel &s = host->stream();
  s.send(Text("a"));
  // A lone "a" outside any packet is answered with "a".
  EXPECT_EQ(s.read_bytes(1), Text("a"));
  // An "a" inside a packet is data, not a probe.
  s.send(wire(0xFF, 0x002D, 0, Text("aaaa")));
  const auto r = s.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, wire(0xFE, 0x002D, 0));
  // The four "a" bytes inside the write packet were data, so only the first probe is counted.
  EXPECT_EQ(host->sim.counters().boot_answers, 1u);

  // With the boot answer turned off, the next "a" gets nothing, which the probe after it shows.
  host->sim.set_boot_answer(false);
  s.send(Text("a"));
  host->expect_probe_answered();
  EXPECT_EQ(host->sim.counters().boot_answers, 1u);
}

TEST(SimPty, ServesOneHostAfterAnother) {
  SimHost host(Transport::kPty, config_for(Transport::kPty));
  ASSERT_TRUE(host.started);
  host.expect_probe_answered();
  // Closing the first host's end of the pseudo-terminal, then opening the same path again, checks
  // that a second host is served too.
  host.channel.reset();
  host.channel = StreamChannel::pty(host.sim.pty_path());
  host.expect_probe_answered();
}

}  // namespace
}  // namespace sim_test
