// The simulator's network printer seen from outside: raw datagrams from the
// host namespace of a test network, built here byte by byte, and its
// provisioning decoder fed the lengths of a pass written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane_sim/command_line.h"
#include "morvane_sim/netprinter.h"
#include "support/netsetup_rig.h"
#include "support/bytes.h"

using morvane::testing_support::Joined;
using morvane::testing_support::Text;
using netsetup_test::HostSocket;
using netsetup_test::PrinterNetwork;

namespace {

using morvane::testing_support::Bytes;

// The MAC the printer reports when its config sets none.
const Bytes kMac = {0x02, 0x4D, 0x56, 0x00, 0x00, 0x01};

// Expands to a bare if statement, so it must stand alone as a statement and is followed by a
// semicolon.
#define REQUIRE_NETWORK(network) \
  if (!(network).Ready()) GTEST_SKIP() << "no test network: " << (network).Reason()

const char *const kPrinterIp = PrinterNetwork::kPrinter[0];

TEST(SimNetPrinter, AnswersBothDiscoveryQueries) {
  PrinterNetwork network;
  REQUIRE_NETWORK(network);
  mvsim::NetPrinterConfig config;
  config.name = "Kitchen";
  auto printer = network.StartPrinter(0, config);
  ASSERT_TRUE(printer);
  HostSocket client(network, PrinterNetwork::kHost[0], 0);
  ASSERT_TRUE(client.Bound());

  // A 14-byte discovery query: "EPSONQ" and an 8-byte header, sent to port 3289.
  client.Send(Joined({Text("EPSONQ"), {3, 0, 0, 1, 0, 0, 0, 0}}), kPrinterIp, 3289);
  const auto reply = client.Receive();
  ASSERT_TRUE(reply);
  Bytes name = Text("Kitchen");
  // The name field is zero-padded to 128 bytes.
  name.resize(128, 0);
  // 36 bytes of settings: no address yet, mode 00 0C.
  Bytes settings(36, 0);
  settings[13] = 0x0C;
  // The header's last byte, 170, is the payload length: 6 MAC + 36 settings + 128 name.
  EXPECT_EQ(reply->bytes,
            Joined({Text("EPSONq"), {3, 0, 0, 1, 0, 0, 0, 170}, kMac, settings, name}));
  EXPECT_EQ(reply->from, kPrinterIp);

  client.Send(
      Joined({Text("STR_BCAST"), Bytes(7, 0), Text("RQ1.0.0"), {0, 0x00, 0x1C, 0x64, 0x31}}),
      kPrinterIp, 22222);
  const auto firmware = client.Receive();
  ASSERT_TRUE(firmware);
  // The firmware answer is 302 bytes, with the MAC at offsets 78..83.
  ASSERT_EQ(firmware->bytes.size(), 302u);
  EXPECT_EQ(Bytes(firmware->bytes.begin(), firmware->bytes.begin() + 9), Text("STR_BCAST"));
  EXPECT_EQ(Bytes(firmware->bytes.begin() + 78, firmware->bytes.begin() + 84), kMac);

  // A query one byte short is none.
  client.Send(Joined({Text("EPSONQ"), {3, 0, 0, 1, 0, 0, 0}}), kPrinterIp, 3289);
  // A 150 ms wait is enough to show that no answer comes.
  EXPECT_FALSE(client.Receive(150));
  const mvsim::NetPrinterState state = printer->state();
  // Each well-formed query is counted once; the short one counts only as bad.
  EXPECT_EQ(state.discovery_queries, 1u);
  EXPECT_EQ(state.firmware_queries, 1u);
  EXPECT_EQ(state.bad, 1u);
}

TEST(SimNetPrinter, SetRequestsChangeItAndRepliesFollowTheNewAddress) {
  PrinterNetwork network;
  REQUIRE_NETWORK(network);
  auto printer = network.StartPrinter(0, mvsim::NetPrinterConfig());
  ASSERT_TRUE(printer);
  HostSocket client(network, PrinterNetwork::kHost[0], 0);
  ASSERT_TRUE(client.Bound());

  Bytes field = Text("Office");
  field.resize(128, 0);
  // Length 134 = 6 MAC + 128 name field.
  client.Send(Joined({Text("EPSONS"), {3, 0, 0, 0, 0, 0, 0, 134}, kMac, field}), kPrinterIp, 3289);
  auto reply = client.Receive();
  ASSERT_TRUE(reply);
  // The reply echoes the set request under "EPSONs".
  EXPECT_EQ(reply->bytes, Joined({Text("EPSONs"), {3, 0, 0, 0, 0, 0, 0, 134}, kMac, field}));
  EXPECT_EQ(printer->state().name, "Office");

  const Bytes addresses = {0x00, 0x0C, 192, 168, 9, 9, 255, 255, 0, 0, 192, 168, 9, 1};
  client.Send(Joined({Text("EPSONS"), {0, 0, 0, 0x10, 0, 0, 0, 21, 1}, kMac, addresses}),
              kPrinterIp, 3289);
  reply = client.Receive();
  ASSERT_TRUE(reply);
  // Request length 21 covers the extra 1, the 6-byte MAC and 14 address bytes; the reply's 23 adds
  // two trailing zero bytes.
  EXPECT_EQ(reply->bytes,
            Joined({Text("EPSONs"), {0, 0, 0, 0x10, 0, 0, 0, 23, 1}, kMac, addresses, {0, 0}}));
  ASSERT_TRUE(printer->state().follows_address);
  // After the change, the printer answers from its new address.
  EXPECT_EQ(reply->from, "192.168.9.9");
  EXPECT_EQ(printer->state().mask, "255.255.0.0");

  // Length 11 = 6 MAC + 5 trailing bytes.
  const Bytes confirm =
      Joined({Text("EPSONS"), {0, 0, 1, 0, 0, 0, 0, 11}, kMac, {1, 0, 0x12, 0, 0}});
  client.Send(confirm, kPrinterIp, 3289);
  reply = client.Receive();
  ASSERT_TRUE(reply);
  // The reply is "EPSONs" followed by the request minus its first six bytes.
  EXPECT_EQ(reply->bytes, Joined({Text("EPSONs"), Bytes(confirm.begin() + 6, confirm.end())}));

  // Another printer's MAC: no answer, no change.
  Bytes other = confirm;
  // Offset 19 is the last MAC byte (the MAC starts at 6 + 8 = 14); flipping its low bit names
  // another printer.
  other[19] ^= 1;
  client.Send(other, kPrinterIp, 3289);
  EXPECT_FALSE(client.Receive(150));
  EXPECT_EQ(printer->state().foreign, 1u);
  // The confirms counter stays at 1 because the foreign request changed nothing.
  EXPECT_EQ(printer->state().confirms, 1u);
}

// SSID "ab", password "1234", random byte 0x5A, as the host sends them:
// one guide field, the magic field, then the prefix and both chunks twice
// (the second copy of chunk 1 first damaged, then sound).
std::vector<uint16_t> HandWrittenPass() {
  return {1,     2,    3,    4,     8,     0x17,  0x24,  0x37,  0x40,  0x54,  0x66,
          0x71,  0xF1, 0x80, 0x131, 0x132, 0x133, 0x134, 0xD9,  0x81,  0x15A, 0x161,
          0x163, 0x40, 0x54, 0x66,  0x71,  0xD9,  0x81,  0x15A, 0x161, 0x162};
}

TEST(SimNetPrinter, DecodesProvisioningAndAnswersWithTheRandomByte) {
  PrinterNetwork network;
  REQUIRE_NETWORK(network);
  mvsim::NetPrinterConfig config;
  // Nine copies of the random byte are expected in the answer.
  config.airkiss_answer = 9;
  auto printer = network.StartPrinter(0, config);
  ASSERT_TRUE(printer);
  // The answer comes to the sender's address on port 10000.
  HostSocket client(network, PrinterNetwork::kHost[0], 10000);
  ASSERT_TRUE(client.Bound());

  // Every datagram is zero-filled, so the decoder learns only its length.
  for (uint16_t length : HandWrittenPass()) client.Send(Bytes(length, 0), kPrinterIp, 10000);
  Bytes answer;
  // Collects datagrams until 500 ms pass with none.
  while (auto d = client.Receive(500))
    answer.insert(answer.end(), d->bytes.begin(), d->bytes.end());
  // Nine copies in datagrams of four, each with a byte that is not it.
  EXPECT_EQ(answer, Joined({Bytes(4, 0x5A), {0xA5}, Bytes(4, 0x5A), {0xA5}, {0x5A, 0xA5}}));
  const mvsim::NetPrinterState state = printer->state();
  EXPECT_EQ(state.provisioned, 1u);
  EXPECT_EQ(state.ssid, "ab");
  EXPECT_EQ(state.password, "1234");
  EXPECT_EQ(state.random_byte, 0x5A);
  // All 32 datagrams count, including the damaged chunk.
  EXPECT_EQ(state.provisioning_datagrams, HandWrittenPass().size());
}

TEST(SimNetPrinterCommandLine, NetworkPrinterOptions) {
  mvsim::CommandLine c;
  std::string error;
  // Shows "--net-name" taking its value as the next argument as well.
  ASSERT_TRUE(mvsim::parse_command_line(
      {"--netprinter", "--net-mac=0a:0b:0c:0d:0e:0f", "--net-name", "Lab", "--net-wrong-mac",
       "--net-malformed", "--net-flood=3", "--net-silent", "--airkiss-answer=19"},
      c, error))
      << error;
  EXPECT_TRUE(c.netprinter.enabled);
  EXPECT_EQ(c.netprinter.address, "0.0.0.0");
  EXPECT_EQ(c.netprinter.mac, (std::array<uint8_t, 6>{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));
  EXPECT_EQ(c.netprinter.name, "Lab");
  EXPECT_TRUE(c.netprinter.wrong_mac && c.netprinter.malformed && c.netprinter.silent);
  EXPECT_EQ(c.netprinter.flood, 3u);
  EXPECT_EQ(c.netprinter.airkiss_answer, 19u);
  // The network printer alone serves no update protocol.
  EXPECT_FALSE(c.config.udp.enabled);

  // The help text must mention every network-printer option.
  const std::string help = mvsim::usage_text();
  for (const char *option : {"--netprinter", "--net-mac", "--net-name", "--net-wrong-mac",
                             "--net-malformed", "--net-flood", "--net-silent", "--airkiss-answer"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // A five-part MAC, a non-hex digit, a negative flood count and a non-numeric answer must each be
  // refused.
  for (const char *bad : {"--net-mac=0a:0b:0c:0d:0e", "--net-mac=0a-0b-0c-0d-0e-0g",
                          "--net-flood=-1", "--airkiss-answer=x"}) {
    // Reuses c and error from the successful parse above.
    EXPECT_FALSE(mvsim::parse_command_line({"--netprinter", bad}, c, error)) << bad;
  }
}

}  // namespace
