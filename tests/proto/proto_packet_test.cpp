// Update packets byte by byte: the builder, the assembler with its check
// flags and resynchronisation, and the scrambler's check values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "morvane.h"
#include "proto/KxScrambler.h"
#include "proto/KxUpdatePacket.h"
#include "support/proto_test_util.h"
#include "support/bytes.h"

using namespace morvane;

namespace {

using namespace proto_test;
using morvane::testing_support::Pattern;
using morvane::testing_support::Text;

// Concatenates the parts in the order given, so a stream can be built from filler bytes and whole
// packets. An empty list gives an empty stream.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A copy with one byte XORed with 0x5A.
Bytes Spoil(Bytes packet, size_t at) {
  // The packet is taken by value, so the caller's copy stays whole. `at` must lie inside the
  // packet, because operator[] does not check it. Since 0x5A is not zero, the byte always changes.
  packet[at] ^= 0x5A;
  return packet;
}

// One wire-format row. The expected bytes are 0x03, then head, then command and parameter
// little-endian, then a two-byte data length, a header check equal to the XOR of bytes 0-9, a data
// check equal to the XOR of the data, and finally the data. Row 2: 03^AF^2D^78^56^34^12^03 gives
// 0x8A, and 01^02^03 gives 0x00.
struct BuildCase {
  uint8_t head;
  uint16_t command;
  uint32_t parameter;
  Bytes data;
  Bytes expected;
};

TEST(UpdatePacketBuild, MatchesTheWireFormat) {
  const BuildCase cases[] = {
      /* 0 */ {0xFF, 0x0020, 0, Text("DEVICE??"), {0x03, 0xFF, 0x20, 0x00, 0x00, 0x00, 0x00,
                                                   0x00, 0x08, 0x00, 0xD4, 0x18, 'D',  'E',
                                                   'V',  'I',  'C',  'E',  '?',  '?'}},
      /* 1 */
      {0xFF,
       0x00FD,
       0,
       {},
       {0x03, 0xFF, 0xFD, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
      /* 2 */
      {0xAF,
       0x002D,
       0x12345678,
       {0x01, 0x02, 0x03},
       {0x03, 0xAF, 0x2D, 0x00, 0x78, 0x56, 0x34, 0x12, 0x03, 0x00, 0x8A, 0x00, 0x01, 0x02, 0x03}},
      /* 3 */
      {0xFF,
       0x002F,
       0xFFFFFFFF,
       {},
       {0x03, 0xFF, 0x2F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xD3, 0x00}},
      /* 4 */
      {0xFE,
       0x002C,
       0x100,
       {0x00, 0xFF},
       {0x03, 0xFE, 0x2C, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0xD2, 0xFF, 0x00, 0xFF}},
      /* 5 */ {0xFF, 0x002E, 0x10, Text("0123456789A"), {0x03, 0xFF, 0x2E, 0x00, 0x10, 0x00,
                                                         0x00, 0x00, 0x0B, 0x00, 0xC9, 0x40,
                                                         '0',  '1',  '2',  '3',  '4',  '5',
                                                         '6',  '7',  '8',  '9',  'A'}},
  };
  // Labels a failing row, since the cases carry no names.
  int row = 0;
  for (const BuildCase &c : cases) {
    EXPECT_EQ(Packet(c.head, c.command, c.parameter, c.data), c.expected) << "row " << row;
    ++row;
  }
}

// kPacketMaxData is 65535 here, so the length field reads 0xFF 0xFF. The data check at byte 11
// must equal the XOR of every data byte.
TEST(UpdatePacketBuild, LargestPacketCarries65535Bytes) {
  const Bytes data = Pattern(kPacketMaxData);
  const Bytes packet = Packet(0xFF, 0x002E, 0, data);
  ASSERT_EQ(packet.size(), 12u + 65535u);
  EXPECT_EQ(packet[8], 0xFF);
  EXPECT_EQ(packet[9], 0xFF);
  uint8_t dataXor = 0;
  for (uint8_t byte : data) dataXor ^= byte;
  EXPECT_EQ(packet[11], dataXor);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), packet.begin() + 12));
}

// The parts of a completed packet, copied at the moment Feed reports it. Head and check bytes are
// not compared, so a case states only command, parameter and data.
struct Assembled {
  uint16_t command;
  uint32_t parameter;
  Bytes data;
  bool operator==(const Assembled &o) const {
    return command == o.command && parameter == o.parameter && data == o.data;
  }
};

// Prints only the data length, which keeps failure messages short for packets of hundreds of
// bytes.
std::ostream &operator<<(std::ostream &os, const Assembled &a) {
  return os << "{cmd " << a.command << " par " << a.parameter << " len " << a.data.size() << "}";
}

// Builds a fresh assembler per stream and feeds it one byte at a time. Feed returns true on the
// byte that completes a packet, and the accessors are read right then. Both check flags get the
// same value, so each case runs with all checks on or all off.
std::vector<Assembled> Assemble(const Bytes &stream, bool checks) {
  KxPacketAssembler assembler;
  assembler.SetChecks(checks, checks);
  std::vector<Assembled> out;
  for (uint8_t b : stream)
    if (assembler.Feed(b))
      out.push_back({assembler.Command(), assembler.Parameter(),
                     Bytes(assembler.Data(), assembler.Data() + assembler.DataLength())});
  return out;
}

struct AssembleCase {
  const char *what;
  Bytes stream;
  bool checks;
  std::vector<Assembled> expected;
};

std::vector<AssembleCase> AssembleCases() {
  const Bytes ack = Packet(0xFE, 0x002E, 0x200, {});
  const Bytes text = Packet(0xFE, 0x0020, 0, Text("MV-80 V2.1"));
  const Bytes big = Packet(0xFE, 0x002C, 0x1000, Bytes(300, 0x03));
  const Assembled ackOut{0x002E, 0x200, {}};
  const Assembled textOut{0x0020, 0, Text("MV-80 V2.1")};
  // Header bytes 0-1 then the first ten bytes of ack: the window's check
  // fails, no 0x03 at 1, the one at 2 starts the ack.
  const Bytes cutAtTwo = Join({{0x03, 0x11}, ack});
  // A lone 0x03 before a packet: position 1 holds the packet's start and its
  // header check holds there.
  const Bytes cutAtOne = Join({{0x03}, text});
  // 0x03 at 1 whose candidate check fails, the next 0x03 at 4.
  Bytes implausibleOne = Join({{0x03, 0x03, 0x77, 0x66}, ack});
  // In the misframe row, the stray 0x03 becomes byte 0 and the ack's own 0x03 becomes the head. FE
  // 2E is read as command 0x2EFE, 00 00 02 00 as parameter 0x00020000, and 00 00 as a zero length.
  // The ack's data check byte is left over and completes nothing.
  return {
      {"a packet without data", ack, true, {ackOut}},
      {"a packet with data", text, true, {textOut}},
      {"bytes before the first 0x03 are ignored",
       Join({{0x00, 0xFF, 0x41, 0x42}, text}),
       true,
       {textOut}},
      {"two packets back to back", Join({text, ack}), true, {textOut, ackOut}},
      {"data full of start bytes", big, true, {{0x002C, 0x1000, Bytes(300, 0x03)}}},
      {"a bad header check resynchronises at byte 2", cutAtTwo, true, {ackOut}},
      {"a bad header check resynchronises at byte 1", cutAtOne, true, {textOut}},
      {"a start at byte 1 whose check fails is passed over", implausibleOne, true, {ackOut}},
      {"no start byte in the bad header drops it all",
       Join({Spoil(ack, 10), Bytes(11, 0x00), text}),
       true,
       {textOut}},
      {"a bad data check drops the packet", Join({Spoil(text, 15), ack}), true, {ackOut}},
      {"a bad data check byte drops the packet", Join({Spoil(text, 11), ack}), true, {ackOut}},
      {"checks off: a bad data check is accepted", Spoil(text, 11), false, {textOut}},
      {"checks off: a bad header check is accepted", Spoil(ack, 10), false, {ackOut}},
      // Nothing is checked, so a stray byte shifts the frame: the bytes
      // read as a header are taken for a packet as they are.
      {"checks off: a stray 0x03 misframes the next packet",
       Join({{0x03}, ack}),
       false,
       {{0x2EFE, 0x00020000, {}}}},
      {"a truncated packet completes nothing", Bytes(text.begin(), text.end() - 1), true, {}},
  };
}

// Each case gets its own assembler inside Assemble, so no state carries from one stream into the
// next.
TEST(UpdatePacketAssembler, FindsPacketsInTheStream) {
  for (const AssembleCase &c : AssembleCases())
    EXPECT_EQ(Assemble(c.stream, c.checks), c.expected) << c.what;
}

// The twelve bytes fed first fill a header window whose check fails. The scan passes over 0x11 and
// keeps the ten bytes from the 0x03 after it, so the ack's last two bytes complete the packet.
// Header() then matches the ack's header byte for byte.
TEST(UpdatePacketAssembler, ResynchronisedBytesBecomeTheNextHeader) {
  // Bytes 2-11 of a bad header are the first ten bytes of the next packet.
  const Bytes ack = Packet(0xFE, 0x002E, 0x200, {});
  KxPacketAssembler assembler;
  const Bytes stream = Join({{0x03, 0x11}, Bytes(ack.begin(), ack.begin() + 10)});
  for (uint8_t b : stream) EXPECT_FALSE(assembler.Feed(b));
  EXPECT_FALSE(assembler.Feed(ack[10]));
  EXPECT_TRUE(assembler.Feed(ack[11]));
  EXPECT_EQ(0, std::memcmp(assembler.Header(), ack.data(), kPacketHeaderSize));
}

// Uses 65535 bytes of 0xA5 with checks on. The count is odd, so the data check is 0xA5 itself, and
// the length field sits at its limit.
TEST(UpdatePacketAssembler, LargestPacketCompletes) {
  Bytes data(kPacketMaxData, 0xA5);
  const Bytes packet = Packet(0xFE, 0x002C, 7, data);
  const auto out = Assemble(packet, true);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, data);
}

TEST(Scrambler, CheckValuesOfFixedKeys) {
  // Mask 0x91, start 0xFF, over key high, key low, "MVKX".
  struct {
    uint16_t key;
    uint8_t check;
  } const cases[] = {
      {0x0000, 0x36}, {0x0001, 0x6A}, {0x1234, 0x3D}, {0xFFFF, 0x2F}, {0x8000, 0x18}};
  for (const auto &c : cases) EXPECT_EQ(ScramblerCheckValue(c.key), c.check) << c.key;
}

TEST(Scrambler, EncryptIsItsOwnInverseAndReportsTheKey) {
  const Bytes source = Text("flash image bytes");
  Bytes scrambled(source.size());
  // Starts at -1, a value the returned unsigned short cannot hold, so a match shows the key was
  // written.
  int key = -1;
  const unsigned short returned =
      MV_CRC_Encrypt(source.data(), static_cast<int>(source.size()), scrambled.data(), &key);
  EXPECT_EQ(key, returned);
  const uint8_t check = ScramblerCheckValue(returned);
  // Every byte is XORed with the same single check value, which is why applying it a second time
  // restores the source.
  for (size_t i = 0; i < source.size(); ++i) EXPECT_EQ(scrambled[i], source[i] ^ check);
  // In place, with the same check value, gives the source back.
  for (uint8_t &b : scrambled) b ^= check;
  EXPECT_EQ(scrambled, source);
}

TEST(Scrambler, CountZeroStillDrawsAKey) {
  int key = -1;
  // A count of zero with null buffers still draws a key and reports it through the pointer.
  const unsigned short returned = MV_CRC_Encrypt(nullptr, 0, nullptr, &key);
  EXPECT_EQ(key, returned);
  // Missing buffers or key output are left alone.
  MV_CRC_Encrypt(nullptr, 5, nullptr, nullptr);
  // Any change from 0x42 would show that a negative count touched the buffers.
  uint8_t byte = 0x42;
  MV_CRC_Encrypt(&byte, -1, &byte, nullptr);
  EXPECT_EQ(byte, 0x42);
}

TEST(Scrambler, KeysReachEveryCheckValue) {
  bool seen[256] = {};
  for (uint32_t key = 0; key <= 0xFFFF; ++key)
    seen[ScramblerCheckValue(static_cast<uint16_t>(key))] = true;
  // All 65536 keys are tried. Values 0 to 127 each occur and 128 to 255 never do, so the check
  // value's top bit is always clear.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(seen[v], v < 128) << v;
}

}  // namespace
