// The bytes of the status family: the printer-management commands and the
// settings packet as a memory buffer receives them, the builders row by
// row, the device check and the challenge's randomness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "handle/KxStatusReport.h"
#include "morvane.h"
#include "printer/KxHardwareSettings.h"
#include "printer/KxStatusCommands.h"
#include "support/bytes.h"
#include "support/pty_pair.h"
#include "support/wait.h"

using namespace morvane;
using morvane::testing_support::Eventually;
using morvane::testing_support::Bytes;

namespace {

// Runs command on a fresh memory-buffer handle and returns what it wrote,
// with the command's result.
template <typename Command>
Bytes Written(Command command, int *result) {
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(4096);
  EXPECT_NE(h, nullptr);
  *result = command(h);
  const unsigned char *data = MV_Port_GetMemoryBufferDataPointer(h);
  Bytes bytes(data, data + MV_Port_GetMemoryBufferDataLength(h));
  MV_Port_Close(h);
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

TEST(StatusCommands, ExportsWriteTheirBytes) {
  const struct {
    const char *what;
    int (*command)(MV_HANDLE);
    Bytes bytes;
  } rows[] = {
      /*0*/ {"clear buffer",
             [](MV_HANDLE h) { return MV_Printer_ClearPrinterBuffer(h); },
             {0x10, 0x05, 0xFF, 0x01, 0x02}},
      /*1*/
      {"clear error, one 64-byte write",
       [](MV_HANDLE h) { return MV_Printer_ClearPrinterError(h); },
       Join({{0x10, 0x05, 0x01}, Bytes(61, 0x00)})},
      /*2*/
      {"print speed 5", [](MV_HANDLE h) { return MV_Settings_Hardware_SetPrintSpeed(h, 5); },
       Join({{0x1F, 0x53, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13},
             Bytes(13, 0x00),
             {0x05},
             Bytes(5, 0x00),
             {0x05}})},
      /*3*/
      {"print speed 0x1FF goes as its low byte",
       [](MV_HANDLE h) { return MV_Settings_Hardware_SetPrintSpeed(h, 0x1FF); },
       Join({{0x1F, 0x53, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13},
             Bytes(13, 0x00),
             {0xFF},
             Bytes(5, 0x00),
             {0xFF}})},
      // Before the printer reported its resolution, the adjustment is 0 dots.
      /*4*/
      {"label adjustment without a resolution",
       [](MV_HANDLE h) { return MV_Printer_SetPrinterLabelPositionAdjustmentInfo(h, 1.5, -0.5); },
       {0x1F, 0x28, 0x4C, 0x04, 0x00, 0x53, 0x00, 0x00, 0x53}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    int result = 0;
    EXPECT_EQ(Written(rows[i].command, &result), rows[i].bytes)
        << "row " << i << ": " << rows[i].what;
    EXPECT_EQ(result, 1) << "row " << i;
  }
}

// A command that cannot be written whole reports 0.
TEST(StatusCommands, AShortWriteIsAFailure) {
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(40);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Settings_Hardware_SetPrintSpeed(h, 5), 1);  // 31 of 40
  EXPECT_EQ(MV_Printer_ClearPrinterBuffer(h), 1);          // 36
  EXPECT_EQ(MV_Printer_ClearPrinterBuffer(h), 0);          // would need 41
  EXPECT_EQ(MV_Printer_ClearPrinterError(h), 0);
  MV_Port_Close(h);
}

// The resolution the printer reported turns millimetres into dots.
TEST(StatusCommands, LabelAdjustmentUsesTheReportedResolution) {
  PtyPair printer;
  MV_HANDLE h = MV_Port_OpenCom(printer.SlavePath().c_str(), 115200, 8, 0, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  // Type 1 with r3 = 8 dots a millimetre.
  ASSERT_TRUE(printer.Write({0x53, 0x00, 0x00, 0x08, 0x00, 0x00, 0x01, 0x5A}));
  ASSERT_TRUE(Eventually([h] {
    int r3 = 0;
    return MV_Printer_GetPrinterResolutionInfo(h, nullptr, nullptr, &r3) == 1 && r3 == 8;
  }));
  EXPECT_EQ(MV_Printer_SetPrinterLabelPositionAdjustmentInfo(h, 1.5, -0.5), 1);
  EXPECT_EQ(printer.Read(9), (Bytes{0x1F, 0x28, 0x4C, 0x04, 0x00, 0x53, 0xFC, 0x0C, 0xA3}));
  MV_Port_Close(h);
}

TEST(StatusCommands, LabelAdjustmentRows) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    uint8_t r3;
    double a, b;
    uint8_t dotsB, dotsA;
  } rows[] = {
      /*0*/ {8, 1.5, -0.5, 0xFC, 0x0C},
      /*1*/ {8, 0.99, -0.99, 0xF9, 0x07},   // towards zero: 7.92 and -7.92
      /*2*/ {12, 40.0, 0.0, 0x00, 0xE0},    // 480 dots: its low byte
      /*3*/ {8, -16.0, 1e300, 0x00, 0x80},  // beyond every integer: 0
      /*4*/ {8, kNaN, 2.0, 0x10, 0x00},
      /*5*/ {0, 5.0, 5.0, 0x00, 0x00},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    uint8_t out[kLabelAdjustmentSize];
    BuildLabelAdjustment(rows[i].r3, rows[i].a, rows[i].b, out);
    const uint8_t b = rows[i].dotsB, a = rows[i].dotsA;
    EXPECT_EQ(Bytes(out, out + kLabelAdjustmentSize),
              (Bytes{0x1F, 0x28, 0x4C, 0x04, 0x00, 0x53, b, a, static_cast<uint8_t>(0x53 ^ b ^ a)}))
        << "row " << i;
  }
}

// Each row sets some words of an empty record; the packet shows them where
// the printer reads them.
TEST(StatusCommands, HardwareSettingsPacketRows) {
  const struct {
    std::vector<std::pair<int, int32_t>> words;
    std::vector<std::pair<int, uint8_t>> bytes;  // (offset, value); the rest 0 but 0-1, 10, 30
  } rows[] = {
      /*0*/ {{{0, 1}}, {{5, 0x01}}},
      /*1*/ {{{13, -1}}, {{4, 0x20}}},
      // Flags 11 and 12 change places in the mask.
      /*2*/ {{{11, 1}}, {{4, 0x10}}},
      /*3*/ {{{12, 1}}, {{4, 0x08}}},
      /*4*/ {{{14, 0x1AB}, {15, 7}}, {{11, 0xAB}, {12, 0x07}}},
      /*5*/ {{{16, 17}}, {{13, 2}}},  // divided by 8
      /*6*/ {{{17, 0x12345}, {18, 0xBEEF}}, {{14, 0x23}, {15, 0x45}, {16, 0xBE}, {17, 0xEF}}},
      /*7*/ {{{19, 1}, {20, 2}}, {{18, 1}, {19, 2}}},
      // 7, 12 and 12 bits: 7F << 25 | FFF << 12 | FFF, bit 24 clear.
      /*8*/
      {{{21, 0xFF}, {22, 0x1FFF}, {23, -1}}, {{20, 0xFE}, {21, 0xFF}, {22, 0xFF}, {23, 0xFF}}},
      /*9*/ {{{21, 1}, {22, 1}, {23, 1}}, {{20, 0x02}, {21, 0x00}, {22, 0x10}, {23, 0x01}}},
      /*10*/ {{{25, 3}}, {{25, 3}}},
      /*11*/ {{{26, 1}}, {{26, 'h'}}},
      /*12*/ {{{26, 2}}, {{26, 'f'}}},
      /*13*/ {{{26, 3}}, {{26, 'r'}}},
      /*14*/ {{{26, 4}}, {}},
      // Words 27 and 28 change places.
      /*15*/ {{{27, 0x27}, {28, 0x28}, {29, 0x29}}, {{27, 0x28}, {28, 0x27}, {29, 0x29}}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    KxHardwareSettings settings;
    for (const auto &[word, value] : rows[i].words) settings.words[word] = value;
    uint8_t expected[kHardwareSettingsPacketSize] = {0x1F, 0x53};
    expected[10] = 0x13;
    for (const auto &[at, value] : rows[i].bytes) expected[at] = value;
    for (int at = 11; at < 30; ++at) expected[30] ^= expected[at];
    uint8_t out[kHardwareSettingsPacketSize];
    SerialiseHardwareSettings(settings, out);
    EXPECT_EQ(Bytes(out, out + kHardwareSettingsPacketSize),
              Bytes(expected, expected + kHardwareSettingsPacketSize))
        << "row " << i;
  }
}

TEST(StatusCommands, QueriesAndChallenge) {
  uint8_t query[kPrintResultQuerySize];
  BuildPrintResultQuery(7, query);
  EXPECT_EQ(Bytes(query, query + kPrintResultQuerySize),
            (Bytes{0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x07, 0x00, 0x00, 0x00}));
  const uint8_t reply[kPrintResultReplyRest] = {0x22, 0x07, 0x00, 0x00, 0x00, 0x55};
  EXPECT_TRUE(IsPrintResultReply(reply, 7));
  EXPECT_FALSE(IsPrintResultReply(reply, 8));
  const uint8_t wrongMark[kPrintResultReplyRest] = {0x23, 0x07, 0x00, 0x00, 0x00, 0x00};
  EXPECT_FALSE(IsPrintResultReply(wrongMark, 7));

  const uint8_t r[kChallengeBytes] = {0x01, 0x02, 0x03, 0x04};
  uint8_t challenge[kChallengeSize];
  BuildChallenge(r, 3, challenge);
  EXPECT_EQ(Bytes(challenge, challenge + kChallengeSize),
            (Bytes{0x1F, 0x28, 0x63, 0x0A, 0x00, 0x1B, 0x40, 0x01, 0x02, 0x03, 0x00, 0x03, 0x04,
                   0x1B, 0x40}));

  // A printer status byte has bits 1 and 4 set and bit 0 clear.
  EXPECT_TRUE(IsPrinterStatusByte(0x12));
  EXPECT_TRUE(IsPrinterStatusByte(0x1A));
  EXPECT_TRUE(IsPrinterStatusByte(0xFE));
  EXPECT_FALSE(IsPrinterStatusByte(0x13));
  EXPECT_FALSE(IsPrinterStatusByte(0x10));
  EXPECT_FALSE(IsPrinterStatusByte(0x02));
  EXPECT_TRUE(IsOffline(0x1A));
  EXPECT_FALSE(IsOffline(0x12));
}

// CRC-16/CCITT-FALSE: the catalogue's check value, and challenges.
TEST(StatusCommands, DeviceCheck) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16CcittFalse(digits, sizeof digits), 0x29B1);
  EXPECT_EQ(Crc16CcittFalse(digits, 0), 0xFFFF);
  const struct {
    uint8_t r[kChallengeBytes];
    uint16_t answer;
  } rows[] = {
      /*0*/ {{0x00, 0x00, 0x00, 0x00}, 0x84C0},
      /*1*/ {{0xFF, 0xFF, 0xFF, 0xFF}, 0x1D0F},
      /*2*/ {{0x01, 0x02, 0x03, 0x04}, 0x89C3},
      /*3*/ {{0x31, 0x32, 0x33, 0x34}, 0x5349},
      /*4*/ {{0x12, 0x34, 0x56, 0x78}, 0x30EC},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(DeviceCheckAnswer(rows[i].r), rows[i].answer) << "row " << i;
}

// The C library's generator starts every process with the same sequence, so
// a recorded answer would pass again. Two sources stand for two process
// starts: seeded from the system's entropy, they draw different challenges.
TEST(StatusCommands, ChallengesDifferFromStartToStart) {
  std::srand(1);
  std::set<Bytes> firstDraws;
  for (int start = 0; start < 8; ++start) {
    KxChallengeSource source;
    Bytes draws;
    for (int i = 0; i < 4; ++i) {
      uint8_t r[kChallengeBytes];
      source.Draw(r);
      draws.insert(draws.end(), r, r + kChallengeBytes);
    }
    firstDraws.insert(draws);
  }
  EXPECT_EQ(firstDraws.size(), 8u);
  // Within a process the draws go on, and they are not rand()'s.
  uint8_t a[kChallengeBytes], b[kChallengeBytes];
  KxChallengeSource::Process().Draw(a);
  KxChallengeSource::Process().Draw(b);
  EXPECT_NE(Bytes(a, a + 4), Bytes(b, b + 4));
  std::srand(1);
  Bytes fromRand;
  for (int i = 0; i < 4; ++i) fromRand.push_back(static_cast<uint8_t>(std::rand()));
  EXPECT_NE(Bytes(a, a + 4), fromRand);
}
