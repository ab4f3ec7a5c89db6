// The pseudo-terminal's line rate, paced or not.
#include "raw_host.h"

namespace sim_test {
namespace {

uint32_t termios_rate(int fd) {
  struct termios2 tio {};
  // TCGETS2 reports arbitrary rates in c_ospeed; 0 on failure matches no expected rate.
  if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
  return tio.c_ospeed;
}

TEST(SimLineRate, PacesBytesAndFollowsRateChange) {
  mvsim::SimConfig config = config_for(Transport::kPty);
  config.pty.baud = 9600;
  config.pty.emulate_line_rate = true;
  SimHost host(Transport::kPty, config);
  StreamChannel &s = host.stream();
  EXPECT_EQ(termios_rate(s.fd()), 9600u);

  // 12 bytes out and 268 back at 960 bytes/s: about 290 ms.
  auto start = Clock::now();
  s.send(wire(0xFF, 0x002C, 0));
  auto r = s.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 268u);
  // 250 ms sits below the roughly 290 ms computed above, allowing for timing slack.
  EXPECT_GE(Clock::now() - start, milliseconds(250));

  // The answer still comes at the old rate; then the line is faster.
  start = Clock::now();
  s.send(wire(0xFF, 0x002B, 921600));
  r = s.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, wire(0xFE, 0x002B, 921600));
  // The 12-byte request and 12-byte reply, about 24 bytes at 960 bytes/s, take about 25 ms, so at
  // least 20 ms shows the old rate still applied.
  EXPECT_GE(Clock::now() - start, milliseconds(20));
  host.expect_probe_answered();
  EXPECT_EQ(host.sim.line_rate(), 921600u);
  EXPECT_EQ(termios_rate(s.fd()), 921600u);

  // Sixteen 268-byte reads are sent back to back; at the new rate they must all come back in
  // order.
  for (uint32_t i = 0; i < 16; ++i) s.send(wire(0xFF, 0x002C, i * 256));
  for (uint32_t i = 0; i < 16; ++i) {
    r = s.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(parameter_of(*r), i * 256);
  }
}

// The default pty config does not pace bytes, yet the rate change still reaches the terminal
// settings.
TEST(SimLineRate, RateChangeWithoutPacingStillSetsTheLine) {
  SimHost host(Transport::kPty, config_for(Transport::kPty));
  host.channel->send(wire(0xFF, 0x002B, 1500000));
  const auto r = host.channel->reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, wire(0xFE, 0x002B, 1500000));
  host.expect_probe_answered();
  EXPECT_EQ(host.sim.line_rate(), 1500000u);
  EXPECT_EQ(termios_rate(host.stream().fd()), 1500000u);
}

}  // namespace
}  // namespace sim_test
