// Network setup without a network: address texts, request bytes, the
// discovery reply parser and the configuration reply check against hostile
// datagrams, the provisioning length sequence and its random byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "netsetup/KxAddressText.h"
#include "netsetup/KxAirkissSequence.h"
#include "netsetup/KxConfigPackets.h"
#include "netsetup/KxDiscoveryPackets.h"
#include "netsetup/KxProvisioning.h"
#include "support/bytes.h"

using namespace morvane;
using morvane::testing_support::Joined;
using morvane::testing_support::Text;

namespace {

using morvane::testing_support::Bytes;

Bytes Filled(size_t size, uint8_t value) { return Bytes(size, value); }

// Returns the address in the network byte order inet_pton writes; a text it refuses leaves the
// zero that a{} set.
uint32_t Address(const char *text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

const Bytes kMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

struct TextCase {
  const char *text;
  bool wellFormed;
  Bytes bytes;
};

// Each row parsed into a buffer of size bytes, which a refused text leaves
// as it was.
template <size_t N>
void ExpectParses(const TextCase (&cases)[N], bool (*parse)(const char *, uint8_t *), size_t size) {
  for (size_t i = 0; i < N; ++i) {
    const TextCase &c = cases[i];
    // 0xEE in every byte makes any write by a parser that then refuses the text show up as a
    // changed byte.
    Bytes out(size, 0xEE);
    EXPECT_EQ(parse(c.text, out.data()), c.wellFormed) << "row " << i;
    EXPECT_EQ(out, c.wellFormed ? c.bytes : Bytes(size, 0xEE)) << "row " << i;
  }
}

TEST(NetAddressText, AcceptsOnlyWellFormedMacTexts) {
  // Rows 0 to 2 show that lower case is taken and that any of the separators shown may stand
  // between pairs; rows 3 to 8 fail on shape: a pair missing or a separator too many, no
  // separators, a non-hex digit, or pairs shifted off their places though the text keeps its 17
  // characters.
  const TextCase cases[] = {
      /* 0 */ {"00-1A-2B-3C-4D-5E", true, kMac},
      /* 1 */ {"00:1a:2b:3c:4d:5e", true, kMac},
      /* 2 */ {"00 1A.2B_3C/4D 5E", true, kMac},
      /* 3 */ {"00-1A-2B-3C-4D", false, {}},
      /* 4 */ {"00-1A-2B-3C-4D-5E-", false, {}},
      /* 5 */ {"001A2B3C4D5E", false, {}},
      /* 6 */ {"00-1A-2B-3C-4D-5G", false, {}},
      /* 7 */ {"0-1A-2B-3C-4D-5E0", false, {}},
      /* 8 */ {"00A1AA2BA3CA4DA5E", false, {}},  // a digit cannot separate
      /* 9 */ {"", false, {}},
      /* 10 */ {nullptr, false, {}},
  };
  ExpectParses(cases, ParseMacText, 6);
  // MacText gives upper-case pairs joined by hyphens, whatever separator the parsed text had.
  EXPECT_EQ(MacText(kMac.data()), "00-1A-2B-3C-4D-5E");
}

TEST(NetAddressText, AcceptsOnlyWellFormedIPv4Texts) {
  // Leading zeros are read as decimal up to three digits (row 3: 010 gives 10, not 8); a fourth
  // digit, a sign, a space at either end or an empty part is refused.
  const TextCase cases[] = {
      /* 0 */ {"192.168.1.10", true, {0xC0, 0xA8, 0x01, 0x0A}},
      /* 1 */ {"0.0.0.0", true, {0, 0, 0, 0}},
      /* 2 */ {"255.255.255.255", true, {255, 255, 255, 255}},
      /* 3 */ {"010.001.1.1", true, {10, 1, 1, 1}},
      /* 4 */ {"256.1.1.1", false, {}},
      /* 5 */ {"1.1.1", false, {}},
      /* 6 */ {"1.1.1.1.1", false, {}},
      /* 7 */ {"1..1.1", false, {}},
      /* 8 */ {"1.1.1.1 ", false, {}},
      /* 9 */ {" 1.1.1.1", false, {}},
      /* 10 */ {"1.1.1.+1", false, {}},
      /* 11 */ {"1.1.1.0001", false, {}},
      /* 12 */ {"printer.local", false, {}},
      /* 13 */ {"", false, {}},
      /* 14 */ {nullptr, false, {}},
  };
  ExpectParses(cases, ParseIPv4Text, 4);
  // IPv4Text takes the address in network byte order, as Address returns it.
  EXPECT_EQ(IPv4Text(Address("10.77.1.2")), "10.77.1.2");
}

TEST(NetRequests, QueriesMatchTheWireFormat) {
  EXPECT_EQ(ConfigDiscoveryQuery(), Joined({Text("EPSONQ"), {3, 0, 0, 1, 0, 0, 0, 0}}));
  EXPECT_EQ(FirmwareDiscoveryQuery(),
            Joined({Text("STR_BCAST"), Bytes(7, 0), Text("RQ1.0.0"), {0, 0x00, 0x1C, 0x64, 0x31}}));
}

TEST(NetRequests, ConfigurationRequestsMatchTheWireFormat) {
  KxConfigRequest confirm, ipStatic, ipMode0, name, longName, emptyName;
  ASSERT_TRUE(ConfirmConfigurationRequest("00-1A-2B-3C-4D-5E", &confirm));
  ASSERT_TRUE(SetIPRequest("00-1A-2B-3C-4D-5E", 1, "192.168.1.10", "255.255.255.0", "192.168.1.1",
                           &ipStatic));
  ASSERT_TRUE(SetIPRequest("00-1A-2B-3C-4D-5E", 0, "0.0.0.0", "0.0.0.0", "0.0.0.0", &ipMode0));
  ASSERT_TRUE(SetNameRequest("00-1A-2B-3C-4D-5E", "Kitchen", &name));
  ASSERT_TRUE(SetNameRequest("00-1A-2B-3C-4D-5E", std::string(200, 'n').c_str(), &longName));
  ASSERT_TRUE(SetNameRequest("00-1A-2B-3C-4D-5E", "", &emptyName));

  // Each request opens with 14 bytes whose last four, indexes 10 to 13, count what follows, most
  // significant first: confirm 6 MAC + 5 = 11, SetIP 1 + 6 MAC + 14 = 21, name 6 MAC + 128 = 134.
  EXPECT_EQ(
      confirm.bytes,
      Joined({Text("EPSONS"), {0, 0, 1, 0, 0, 0, 0, 11}, kMac, {0x01, 0x00, 0x12, 0x00, 0x00}}));
  EXPECT_EQ(ipStatic.bytes,
            Joined({Text("EPSONS"),
                    {0, 0, 0, 0x10, 0, 0, 0, 21, 0x01},
                    kMac,
                    {0x00, 0x0C, 192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1}}));
  EXPECT_EQ(
      ipMode0.bytes,
      Joined(
          {Text("EPSONS"), {0, 0, 0, 0x10, 0, 0, 0, 21, 0x01}, kMac, {0x80, 0x08}, Bytes(12, 0)}));
  // Every name request is 154 bytes whatever the name: the 14-byte header, the MAC and a 128-byte
  // field, so "Kitchen" is followed by 121 zeros.
  const Bytes nameHeader = Joined({Text("EPSONS"), {3, 0, 0, 0, 0, 0, 0, 134}, kMac});
  EXPECT_EQ(name.bytes, Joined({nameHeader, Text("Kitchen"), Bytes(128 - 7, 0)}));
  // The first 127 characters and a zero.
  EXPECT_EQ(longName.bytes, Joined({nameHeader, Bytes(127, 'n'), {0}}));
  EXPECT_EQ(emptyName.bytes, Joined({nameHeader, Bytes(128, 0)}));
}

TEST(NetRequests, TextsNotWellFormedBuildNothing) {
  const char *mac = "00-1A-2B-3C-4D-5E";
  const char *ip = "10.0.0.2";
  const char *bad = "10.0.0.300";
  KxConfigRequest r;
  // Each builder returns false for a MAC or IPv4 text the parsers refuse and for a null text, the
  // name included.
  EXPECT_FALSE(ConfirmConfigurationRequest("00-1A-2B", &r));
  EXPECT_FALSE(ConfirmConfigurationRequest(nullptr, &r));
  EXPECT_FALSE(SetIPRequest("nonsense", 1, ip, ip, ip, &r));
  EXPECT_FALSE(SetIPRequest(mac, 1, bad, ip, ip, &r));
  EXPECT_FALSE(SetIPRequest(mac, 1, ip, bad, ip, &r));
  EXPECT_FALSE(SetIPRequest(mac, 1, ip, ip, bad, &r));
  EXPECT_FALSE(SetIPRequest(mac, 1, ip, ip, nullptr, &r));
  EXPECT_FALSE(SetNameRequest("00-1A-2B-3C-4D-5E-6F", "x", &r));
  EXPECT_FALSE(SetNameRequest(mac, nullptr, &r));
}

// A configuration-protocol reply to a discovery query with this name field.
Bytes ConfigReply(const Bytes &nameField, uint8_t type = 'q') {
  // The type sits at index 5 and the length field at 10 to 13 holds 170 = 6 MAC + 36 filler + 128
  // name, so a whole reply is 184 bytes.
  Bytes reply = Joined({Text("EPSON"), {type, 3, 0, 0, 1, 0, 0, 0, 170}, kMac, Bytes(36, 0x11)});
  Bytes field = nameField;
  field.resize(128, 0);
  return Joined({reply, field});
}

// Byte 8 follows the eight-character prefix, the MAC starts at index 78, and the reply is padded
// to exactly 302 bytes.
Bytes FirmwareReply(uint8_t byte8 = 'T') {
  Bytes reply = Joined({Text("STR_BCAS"), {byte8}, Bytes(69, 0x22), kMac});
  reply.resize(302, 0x33);
  return reply;
}

Bytes Resized(Bytes bytes, size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

Bytes WithLength(Bytes bytes, uint32_t length) {
  // Overwrites indexes 10 to 13 most significant byte first: 0xFFFFFFFF gives four 0xFF bytes.
  for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  return bytes;
}

struct ReplyCase {
  Bytes datagram;
  bool accepted;
  std::string name;  // expected, when accepted
};

// Replies come from anyone: only the two exact shapes count, and no name
// ever runs past its field or holds a zero.
TEST(NetDiscoveryReply, TakesOnlyTheTwoReplyShapes) {
  // Rows 1 and 2 are one byte short or long of 184, row 12 keeps 184 bytes but changes the prefix,
  // and row 8 shows the length field does not size the read; row 17 has 'T' at index 8 like a
  // firmware reply, so only its 28-byte size refuses it.
  const ReplyCase cases[] = {
      /* 0 */ {ConfigReply(Text("Kitchen")), true, "Kitchen"},
      /* 1 */ {Resized(ConfigReply(Text("Kitchen")), 183), false, ""},
      /* 2 */ {Resized(ConfigReply(Text("Kitchen")), 185), false, ""},
      /* 3 */ {ConfigReply(Text("Kitchen"), 'Q'), false, ""},
      /* 4 */ {ConfigReply(Text("Kitchen"), 's'), false, ""},
      /* 5: no zero in the name field */
      {ConfigReply(Filled(128, 'X')), true, std::string(128, 'X')},
      /* 6: empty name: the address */ {ConfigReply({}), true, "10.77.1.2"},
      /* 7: bytes after the zero */
      {ConfigReply(Joined({Text("Bar"), {0}, Text("hidden")})), true, "Bar"},
      /* 8: a length field that claims 4 GiB */
      {WithLength(ConfigReply(Text("Huge")), 0xFFFFFFFF), true, "Huge"},
      /* 9 */ {Resized(ConfigReply(Text("Kitchen")), 13), false, ""},
      /* 10 */ {Resized(ConfigReply(Text("Kitchen")), 5), false, ""},
      /* 11 */ {{}, false, ""},
      /* 12 */ {Joined({Text("EPSOM"), Resized(ConfigReply({}), 179)}), false, ""},
      /* 13 */ {FirmwareReply(), true, "10.77.1.2"},
      /* 14 */ {Resized(FirmwareReply(), 301), false, ""},
      /* 15 */ {Resized(FirmwareReply(), 303), false, ""},
      /* 16 */ {FirmwareReply('X'), false, ""},
      /* 17: a query is no reply */
      {Resized(Joined({Text("STR_BCAST"), Bytes(7, 0), Text("RQ1.0.0")}), 28), false, ""},
      /* 18 */ {Resized(FirmwareReply(), 4096), false, ""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const ReplyCase &c = cases[i];
    KxDiscoveredPrinter p;
    // A copy of exactly its size, so that a read past it shows under ASan.
    const std::unique_ptr<uint8_t[]> datagram(new uint8_t[c.datagram.size()]);
    std::copy(c.datagram.begin(), c.datagram.end(), datagram.get());
    // The sender's address is passed in, not read from the datagram; rows 6 and 13 take its text
    // as the name.
    ASSERT_EQ(ParseDiscoveryReply(datagram.get(), c.datagram.size(), Address("10.77.1.2"), &p),
              c.accepted)
        << "row " << i;
    if (!c.accepted) continue;
    EXPECT_EQ(p.mac, "00-1A-2B-3C-4D-5E") << "row " << i;
    EXPECT_EQ(p.ip, "10.77.1.2") << "row " << i;
    EXPECT_EQ(p.name, c.name) << "row " << i;
    // An embedded zero would make strlen shorter than size; row 7 shows the name stops at the
    // first zero.
    EXPECT_EQ(std::strlen(p.name.c_str()), p.name.size()) << "row " << i;
  }
}

struct SetReplyCase {
  Bytes datagram;
  bool matches;
};

TEST(NetConfigReply, MatchesOnlyTheRequestsOwnReply) {
  KxConfigRequest confirm, ip, name;
  ASSERT_TRUE(ConfirmConfigurationRequest("00-1A-2B-3C-4D-5E", &confirm));
  ASSERT_TRUE(SetIPRequest("00-1A-2B-3C-4D-5E", 1, "10.0.0.9", "255.0.0.0", "10.0.0.1", &ip));
  ASSERT_TRUE(SetNameRequest("00-1A-2B-3C-4D-5E", "Kitchen", &name));
  const Bytes other = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F};
  // Each good reply's length field counts what follows its 14-byte header: confirm 11 (25 bytes in
  // all), IP 23 with a 1 before the MAC, name 134.
  const Bytes confirmData = Joined({kMac, {1, 0, 0x12, 0, 0}});
  const Bytes goodConfirm = Joined({Text("EPSONs"), {0, 0, 1, 0, 0, 0, 0, 11}, confirmData});
  const Bytes goodIP =
      Joined({Text("EPSONs"), {0, 0, 0, 0x10, 0, 0, 0, 23, 1}, kMac, Bytes(16, 7)});
  const Bytes goodName =
      Joined({Text("EPSONs"), {3, 0, 0, 0, 0, 0, 0, 134}, kMac, Resized(Text("Kitchen"), 128)});

  // Row 4 differs from a good reply only in the upper-case sixth character; rows 7 to 12 break the
  // confirm reply's size or length field; row 13 changes index 9, which the name request has as 0.
  const struct {
    const KxConfigRequest *request;
    SetReplyCase reply;
  } cases[] = {
      /* 0 */ {&confirm, {goodConfirm, true}},
      /* 1 */ {&ip, {goodIP, true}},
      /* 2 */ {&name, {goodName, true}},
      /* 3: another request's reply */ {&confirm, {goodName, false}},
      /* 4: its own request echoed */ {&confirm, {confirm.bytes, false}},
      /* 5: another printer */
      {&confirm,
       {Joined({Text("EPSONs"), {0, 0, 1, 0, 0, 0, 0, 11}, other, {1, 0, 0x12, 0, 0}}), false}},
      /* 6: the MAC one byte early */
      {&ip, {Joined({Text("EPSONs"), {0, 0, 0, 0x10, 0, 0, 0, 23}, kMac, Bytes(17, 7)}), false}},
      /* 7 */ {&confirm, {Resized(goodConfirm, 24), false}},
      /* 8 */ {&confirm, {Resized(goodConfirm, 26), false}},
      /* 9 */ {&confirm, {WithLength(goodConfirm, 12), false}},
      /* 10 */ {&confirm, {WithLength(goodConfirm, 0xFFFFFFFF), false}},
      /* 11 */ {&confirm, {Resized(goodConfirm, 13), false}},
      /* 12 */ {&confirm, {{}, false}},
      /* 13: identifier bytes not the request's */
      {&name, {Joined({Text("EPSONs"), {3, 0, 0, 1, 0, 0, 0, 134}, kMac, Bytes(128, 0)}), false}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Bytes &d = cases[i].reply.datagram;
    // Copied to a heap buffer of exactly its size, as in the discovery test, so a read past the
    // end shows.
    const std::unique_ptr<uint8_t[]> datagram(new uint8_t[d.size()]);
    std::copy(d.begin(), d.end(), datagram.get());
    EXPECT_EQ(IsReplyTo(*cases[i].request, datagram.get(), d.size()), cases[i].reply.matches)
        << "row " << i;
  }
}

TEST(NetAirkiss, Crc8IsMaxim) {
  const Bytes check = Text("123456789");
  // 0xA1 is the standard CRC-8/MAXIM check value for "123456789"; a null pointer with length 0
  // gives 0.
  EXPECT_EQ(Crc8Maxim(check.data(), check.size()), 0xA1);
  EXPECT_EQ(Crc8Maxim(nullptr, 0), 0);
}

// SSID "ab", password "1234", random byte 0x5A: T = 7, two chunks.
TEST(NetAirkiss, LengthSequenceMatchesTheEncoding) {
  // T = 4 + 1 + 2 = 7 bytes in the order password, random byte, SSID, split into chunks of four:
  // chunk 0 "1234", chunk 1 0x5A, 'a', 'b'. Each data byte carries 0x100 ('1' = 0x31 gives 0x131),
  // and each chunk's second word is 0x80 plus its index.
  const std::vector<uint16_t> lengths = AirkissLengths("ab", "1234", 0x5A);
  const std::vector<uint16_t> magic = {8, 0x17, 0x24, 0x37};
  // The prefix words hold N's high and low nibbles under 0x40 and 0x50, then the CRC's under 0x60
  // and 0x70.
  const std::vector<uint16_t> prefixAndSequence = {
      0x40, 0x54, 0x66,  0x71,                 // prefix: N = 4, its CRC 0x61
      0xF1, 0x80, 0x131, 0x132, 0x133, 0x134,  // chunk 0: "1234"
      0xD9, 0x81, 0x15A, 0x161, 0x162};        // chunk 1: random byte, "ab"
  std::vector<uint16_t> expected;
  // Fifty rounds of 1, 2, 3, 4 make a 200-word preamble, then 20 rounds of the four magic words
  // (80), then 30 repeats of prefix and sequence.
  for (int i = 0; i < 50; ++i) expected.insert(expected.end(), {1, 2, 3, 4});
  for (int i = 0; i < 20; ++i) expected.insert(expected.end(), magic.begin(), magic.end());
  for (int i = 0; i < 30; ++i)
    expected.insert(expected.end(), prefixAndSequence.begin(), prefixAndSequence.end());
  EXPECT_EQ(lengths, expected);
}

TEST(NetAirkiss, MagicHighNibbleAndChunkSplit) {
  // T = 16 + 16 + 1 = 33: high nibble 2, nine chunks, the last of one byte.
  const std::vector<uint16_t> l = AirkissLengths(std::string(16, 's'), std::string(16, 'p'), 7);
  // Index 200 is the first magic word, holding 33 >> 4 = 2; the next holds 0x10 | (33 & 0xF) =
  // 0x11.
  EXPECT_EQ(l[200], 2);
  EXPECT_EQ(l[201], 0x11);
  const size_t sequenceStart = 200 + 80 + 4;
  // 4 prefix words, eight full chunks of 2 + 4 words and a last chunk of 2 + 1, since 33 = 8 * 4 +
  // 1: 55 words a repeat, 1930 in all.
  const size_t perRepeat = 4 + 8 * (2 + 4) + (2 + 1);
  EXPECT_EQ(l.size(), 200 + 80 + 30 * perRepeat);
  // Chunks 0 to 7 take 48 words, so +1 lands on the last chunk's second word, 0x80 | 8.
  EXPECT_EQ(l[sequenceStart + 8 * 6 + 1], 0x88);  // index of the last chunk
  // Its one data byte is the last SSID character, the SSID coming after the password and the
  // random byte.
  EXPECT_EQ(l[sequenceStart + 8 * 6 + 2], 's' + 256);
  // sequenceStart - 4 + perRepeat is the next repeat's first word: 0x40 | (16 >> 4), N being the
  // password's 16 bytes.
  EXPECT_EQ(l[sequenceStart + perRepeat - 4], 0x41);  // the next prefix: N = 16
}

// The host hears its own zero-filled broadcasts: a random byte of 0 would
// count their bytes as the printer's answer.
TEST(NetAirkiss, RandomByteIsNeverZeroAndTakesEveryOtherValue) {
  std::set<int> seen;
  // With 20000 draws, a fair draw missing any one of the 255 values is vanishingly unlikely.
  for (int i = 0; i < 20000; ++i) {
    const uint8_t b = KxProvisioning::Instance().DrawRandomByte();
    ASSERT_NE(b, 0);
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 255u);
}

}  // namespace
