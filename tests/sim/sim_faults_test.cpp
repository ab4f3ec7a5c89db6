// The faults the simulator is told to make, decided reply by reply.
#include <set>

#include "raw_host.h"

namespace sim_test {
namespace {

// Faults are decided from the seed, reply by reply: the same requests get
// the same treatment. Replies are short so that all of them fit into the
// receive buffer while the test is still sending.
std::vector<std::string> faulty_run(uint64_t seed, const mvsim::FaultConfig &faults,
                                    mvsim::Counters *counters = nullptr) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.faults = faults;
  // The seed argument overrides whatever seed the passed FaultConfig holds, so callers can reuse
  // one config across seeds.
  config.faults.seed = seed;
  SimHost host(Transport::kUdp, config);
  // Each request is command 0x00FD carrying its index 0..99 as the parameter, so every reply
  // differs from the others and a dropped, doubled or swapped reply changes the hex list.
  for (uint32_t i = 0; i < 100; ++i) host.channel->send(wire(0xFF, 0x00FD, i));
  std::vector<std::string> replies;
  // Drains until a kQuiet wait yields nothing; the list keeps the order the channel delivered,
  // duplicates included.
  while (auto r = host.channel->reply(kQuiet)) {
    std::string hex;
    for (uint8_t b : *r) {
      char digits[3];
      // Two hex digits plus the terminator fit the 3-byte buffer, e.g. byte 0x0A becomes "0A".
      std::snprintf(digits, sizeof digits, "%02X", b);
      hex += digits;
    }
    replies.push_back(hex);
  }
  // Counters are read only after every reply has been drained; a null pointer skips them.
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
  const auto first = faulty_run(42, faults, &first_counters);
  const auto second = faulty_run(42, faults, &second_counters);
  const auto other = faulty_run(43, faults);
  // Same seed must mean identical reply lists, byte for byte and in order; seed 43 must give some
  // different list.
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);

  EXPECT_EQ(first_counters.replies_dropped, second_counters.replies_dropped);
  // Duplicated copies count as sent and dropped replies do not, so the counter must equal the
  // number of datagrams actually received.
  EXPECT_EQ(first_counters.replies_sent, first.size());
  // 100 draws at 0.2 each: far from 0 and from 100.
  for (uint64_t n : {first_counters.replies_dropped, first_counters.replies_corrupted,
                     first_counters.replies_duplicated, first_counters.replies_reordered}) {
    // The expected count at 0.2 is 20 per fault, well inside 5..50.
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
  more.delay = 0.5;  // by 0 ms: counted, not seen
  mvsim::Counters alone_counters;
  mvsim::Counters more_counters;
  const auto alone = faulty_run(7, drops, &alone_counters);
  const auto with_more = faulty_run(7, more, &more_counters);
  // Drops depend only on the drop generator, so adding duplicate and delay draws must not move
  // them.
  EXPECT_EQ(alone_counters.replies_dropped, more_counters.replies_dropped);
  EXPECT_GT(more_counters.replies_duplicated, 0u);
  // Sets collapse duplicated copies, so equal sets mean the same replies survived dropping in both
  // runs.
  EXPECT_EQ(std::set<std::string>(alone.begin(), alone.end()),
            std::set<std::string>(with_more.begin(), with_more.end()));
}

TEST(SimFaults, EachFaultDoesWhatItSays) {
  const Bytes request = wire(0xFF, 0x0020, 0, Text("DEVICE??"));
  const Bytes reply = wire(0xFE, 0x0020, 0, Text("MORVANE-SIM V1.0 PaketSize:1024"));
  // Takes a plain function pointer, which the captureless lambdas below convert to; each call
  // builds a fresh simulator so no fault state carries over between runs.
  const auto run = [&](void (*set)(mvsim::FaultConfig &), int requests) {
    mvsim::SimConfig config = config_for(Transport::kUdp);
    set(config.faults);
    SimHost host(Transport::kUdp, config);
    for (int i = 0; i < requests; ++i) host.channel->send(request);
    std::vector<Bytes> replies;
    while (auto r = host.channel->reply(kQuiet)) replies.push_back(*r);
    return replies;
  };

  // With drop at 1, none of the three requests is answered.
  EXPECT_TRUE(run([](mvsim::FaultConfig &f) { f.drop = 1; }, 3).empty());
  // With duplicate at 1, one request yields two identical copies of the normal reply.
  EXPECT_EQ(run([](mvsim::FaultConfig &f) { f.duplicate = 1; }, 1),
            (std::vector<Bytes>{reply, reply}));

  const auto corrupted = run([](mvsim::FaultConfig &f) { f.corrupt = 1; }, 1);
  ASSERT_EQ(corrupted.size(), 1u);
  // Corruption keeps the length and alters bytes in place.
  ASSERT_EQ(corrupted[0].size(), reply.size());
  size_t changed = 0;
  for (size_t i = 0; i < reply.size(); ++i) {
    if (corrupted[0][i] != reply[i]) {
      ++changed;
      // A changed byte must be the bitwise complement of the original, e.g. 0x4D becomes 0xB2.
      EXPECT_EQ(corrupted[0][i], static_cast<uint8_t>(~reply[i]));
    }
  }
  // Exactly one byte of the reply is changed.
  EXPECT_EQ(changed, 1u);
}

TEST(SimFaults, ReorderSwapsNeighbours) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.faults.reorder = 1;
  SimHost host(Transport::kUdp, config);
  // Parameters 0..4 identify each reply, so the order received shows which pairs were swapped.
  for (uint32_t i = 0; i < 5; ++i) host.channel->send(wire(0xFF, 0x00FD, i));
  std::vector<uint32_t> order;
  while (auto r = host.channel->reply(kQuiet)) order.push_back(parameter_of(*r));
  // The fifth is held until a sixth reply that never comes.
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 0, 3, 2}));
}

TEST(SimFaults, DelayHoldsReplyBack) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.faults.delay = 1;
  config.faults.delay_ms = 200;
  SimHost host(Transport::kUdp, config);
  const auto start = Clock::now();
  host.channel->send(wire(0xFF, 0x00FD, 0));
  ASSERT_TRUE(host.channel->reply());
  // The 150 ms bound leaves slack below the configured 200 ms for timer granularity.
  EXPECT_GE(Clock::now() - start, milliseconds(150));
  EXPECT_EQ(host.sim.counters().replies_delayed, 1u);
}

TEST(SimFaults, CutAfterSentBytesTruncatesAndHangsUpTcp) {
  mvsim::SimConfig config = config_for(Transport::kTcp);
  // One whole 12-byte reply plus 5 bytes of the next.
  config.faults.cut_after_sent = 12 + 5;
  SimHost host(Transport::kTcp, config);
  StreamChannel &s = host.stream();
  s.send(wire(0xFF, 0x00FD, 1));
  s.send(wire(0xFF, 0x00FD, 2));
  Bytes expected = wire(0xFE, 0x00FD, 1);
  const Bytes second = wire(0xFE, 0x00FD, 2);
  // Expected stream: all of reply 1, then only the first 5 bytes of reply 2, then the hang-up.
  expected.insert(expected.end(), second.begin(), second.begin() + 5);
  EXPECT_EQ(s.read_bytes(100, kQuiet), expected);
  EXPECT_TRUE(s.hung_up());

  // The device stays gone for later callers.
  auto again = StreamChannel::tcp(host.sim.tcp_port());
  // A fresh connection made after the cut is hung up too.
  again->send(wire(0xFF, 0x00FD, 3));
  EXPECT_TRUE(again->hung_up());
  // Two hung-up connections still count as one cut.
  EXPECT_EQ(host.sim.counters().links_cut, 1u);
}

TEST(SimFaults, CutAfterReceivedBytesSilencesUdp) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  // Two 12-byte requests reach the 24-byte limit exactly; the second is still answered, and the
  // third is ignored.
  config.faults.cut_after_received = 24;
  SimHost host(Transport::kUdp, config);
  host.channel->send(wire(0xFF, 0x00FD, 1));
  EXPECT_TRUE(host.channel->reply());
  host.channel->send(wire(0xFF, 0x00FD, 2));  // reaches the limit: answered, then cut
  EXPECT_TRUE(host.channel->reply());
  host.channel->send(wire(0xFF, 0x00FD, 3));
  EXPECT_FALSE(host.channel->reply(kQuiet));
}

TEST(SimFaults, CorruptWriteSpoilsTheNthStoredWrite) {
  mvsim::SimConfig config = config_for(Transport::kUdp);
  // The third write the simulator actually stores is spoilt, not the third one sent.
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
    // Stored writes wait for their reply; a refused write only waits kQuiet, since no reply is
    // expected.
    const auto reply = host.channel->reply(writes[i].stored ? kWait : kQuiet);
    EXPECT_EQ(reply.has_value(), writes[i].stored) << "row " << i;
    if (reply) {
      EXPECT_EQ(*reply, wire(0xFE, writes[i].command, writes[i].address)) << "row " << i;
    }
  }
  Bytes spoilt = data;
  // The expected corruption complements the first byte of the stored data.
  spoilt[0] ^= 0xFF;
  EXPECT_EQ(host.sim.flash(0x1000, 64), data);
  EXPECT_EQ(host.sim.flash(0x2000, 64), data);
  EXPECT_EQ(host.sim.flash(0x3000, 64), spoilt);
  EXPECT_EQ(host.sim.flash(0x4000, 64), data);
  EXPECT_EQ(host.sim.counters().writes_corrupted, 1u);
}

TEST(SimFaults, CutClosesPseudoTerminal) {
  mvsim::SimConfig config = config_for(Transport::kPty);
  // Cut right after the first 12-byte reply, so the reply arrives whole and then the
  // pseudo-terminal closes.
  config.faults.cut_after_sent = 12;
  SimHost host(Transport::kPty, config);
  host.channel->send(wire(0xFF, 0x00FD, 1));
  EXPECT_TRUE(host.channel->reply());
  EXPECT_TRUE(host.stream().hung_up());
}

}  // namespace
}  // namespace sim_test
