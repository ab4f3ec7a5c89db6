// The boot-loader downloaders: their lines, frames, checks and plans as
// tables; then each downloader against its simulated chip on a
// pseudo-terminal, through the SDK's exported port functions; and lpc21isp,
// an outside programmer, against the same simulated LPC chip.
#include "Crc16Ccitt.h"
#include "Crc32Mpeg2.h"
#include "LpcAnswer.h"
#include "LpcDownloader.h"
#include "LpcParts.h"
#include "N32g020BootEntry.h"
#include "N32g020Commands.h"
#include "N32g020Downloader.h"
#include "Uuencode.h"
#include "Yc3121Downloader.h"
#include "Yc3121Frame.h"
#include "morvane_sim/chip_simulator.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/pty_pair.h"
#include "support/scratch_dir.h"
#include "support/wait.h"

#include <morvane.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using morvane::testing_support::Bytes;
using morvane::testing_support::Eventually;
using morvane::testing_support::Pattern;
using morvane::testing_support::ScratchDir;
using morvane::testing_support::WriteFileBytes;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// A download that takes longer hangs: far beyond every time-out it may spend.
constexpr double kHangSeconds = 20;

// The text's chars as bytes, without a terminator.
Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The little-endian 32-bit word at at; bytes must hold at + 4 bytes.
uint32_t word(const Bytes &bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// The wrapping sum of the eight words in the first 32 bytes. The LPC tests expect 0 here once the
// vector checksum is in place.
uint32_t vectorSum(const Bytes &bytes) {
  uint32_t sum = 0;
  for (size_t at = 0; at < 32; at += 4) sum += word(bytes, at);
  return sum;
}

// ---- uuencoding, data lines, sums -------------------------------------------

TEST(LpcLines, Uuencode) {
  static const struct {
    Bytes in;
    const char *out;
  } cases[] = {
      /* 0 */ {{0, 0, 0}, "````"},
      /* 1 */ {{'C', 'a', 't'}, "0V%T"},
      /* 2 */ {{0xFF, 0xFF, 0xFF}, "____"},
      /* 3 */ {{0x01}, "`0``"},  // a last group is filled up with zeros
      /* 4 */ {{0x04, 0x10, 0x41}, "!!!!"},
      /* 5 */ {{}, ""},
  };
  // Worked rows: {0x01} is padded to 01 00 00, whose six-bit groups are 0, 16, 0, 0, giving
  // "`0``". 04 10 41 splits into four groups of 1, giving "!!!!". Zero is written as '`', not as a
  // space.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(isp::uuencode(cases[i].in.data(), cases[i].in.size()), cases[i].out) << "row " << i;
  }
}

// The first character is the length plus 32 ('D' for 36 bytes), and 36 bytes take 48 characters.
// The sum line is the decimal byte sum: 36 * 255 = 9180, and 12 * ('C' + 'a' + 't') = 12 * 280 =
// 3360.
TEST(LpcLines, DataLineCarriesLengthBytesAndSum) {
  static const struct {
    Bytes bytes;
    std::string line;
  } cases[] = {
      /* 0 */ {Bytes(36, 0), "D" + std::string(48, '`') + "\r\n0\r\n"},
      /* 1 */ {Bytes(36, 0xFF), "D" + std::string(48, '_') + "\r\n9180\r\n"},
      /* 2 */
      {Bytes({'C', 'a', 't', 'C', 'a', 't', 'C', 'a', 't', 'C', 'a', 't',
              'C', 'a', 't', 'C', 'a', 't', 'C', 'a', 't', 'C', 'a', 't',
              'C', 'a', 't', 'C', 'a', 't', 'C', 'a', 't', 'C', 'a', 't'}),
       "D0V%T0V%T0V%T0V%T0V%T0V%T0V%T0V%T0V%T0V%T0V%T0V%T\r\n3360\r\n"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(isp::lpcDataLine(cases[i].bytes.data()), cases[i].line) << "row " << i;
  }
}

// ---- CRCs -------------------------------------------------------------------

TEST(IspCrc, CheckValues) {
  // The nine digits are the usual CRC check string. An empty input gives each CRC's initial value,
  // all ones.
  const Bytes digits = bytesOf("123456789");
  EXPECT_EQ(isp::crc16CcittFalse(digits.data(), digits.size()), 0x29B1);
  EXPECT_EQ(isp::crc16CcittFalse(nullptr, 0), 0xFFFF);
  EXPECT_EQ(isp::crc32Mpeg2(digits.data(), digits.size()), 0x0376E6E7u);
  EXPECT_EQ(isp::crc32Mpeg2(nullptr, 0), 0xFFFFFFFFu);
  const Bytes letter = bytesOf("A");
  EXPECT_EQ(isp::crc16CcittFalse(letter.data(), letter.size()), 0xB915);
}

// ---- LPC parts and the vector checksum --------------------------------------

TEST(LpcParts, EveryIdentifierFindsItsFamily) {
  static const struct {
    uint32_t id;
    int family;  // -1: not in the table
  } cases[] = {
      {0x0444502B, 0},  {0x2540902B, 0},  {0x0444102B, 0},  {0x2540102B, 0},  {0x00040040, 0},
      {0x00040042, 0},  {0x00040060, 0},  {0x00040070, 1},  {0x0998802B, 2},  {0x2998802B, 2},
      {0x25001121, 3},  {0x26011922, 4},  {0x25011722, 4},  {0x25013F37, 5},  {0x26013F33, 6},
      {0x27191F43, 6},  {0x0004FF11, 7},  {0x1600E823, 8},  {0x1600F925, 9},  {0x00008120, 10},
      {0x00008121, 10}, {0x00008122, 10}, {0x00008221, 11}, {0x00008222, 11}, {0x00008241, 11},
      {0x00008242, 11}, {0x27193F47, 12}, {0, -1},          {0x26013F37, -1}, {0xFFFFFFFF, -1},
  };
  // A missing id yields nullptr, which the row compares as -1.
  for (const auto &c : cases) {
    const isp::LpcFamily *family = isp::findLpcFamily(c.id);
    EXPECT_EQ(family ? family->number : -1, c.family) << std::hex << c.id;
  }
  // Dereferencing relies on these ids being found, which the rows above also check.
  const isp::LpcFamily &arm7 = *isp::findLpcFamily(0x1600F925);
  EXPECT_EQ(arm7.lastSector, 27);
  EXPECT_EQ(arm7.ramBuffer, 0x40000200u);
  EXPECT_EQ(arm7.startMode, 'A');
  const isp::LpcFamily &cortex = *isp::findLpcFamily(0x00040070);
  EXPECT_EQ(cortex.lastSector, 13);
  EXPECT_EQ(cortex.startAddress, 512u);
  EXPECT_EQ(cortex.startMode, 'T');
}

TEST(LpcParts, VectorChecksumGoesWhereTheFamilyLooks) {
  static const struct {
    uint32_t id;
    size_t offset;
  } cases[] = {
      /* 0 Cortex-M3 */ {0x25013F37, 28},
      /* 1 Cortex-M0 */ {0x0444102B, 28},
      /* 2 ARM7, its FIQ vector at 28 stays */ {0x0004FF11, 20},
      /* 3 ARM7 */ {0x1600E823, 20},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const isp::LpcFamily &family = *isp::findLpcFamily(cases[i].id);
    // Each row gets a different pattern, so the checksum word differs from row to row.
    const Bytes vectors = Pattern(32, uint32_t(i + 1));
    Bytes placed = vectors;
    // placeVectorChecksum must zero the sum of the eight words while leaving every byte outside
    // its four-byte slot as it was.
    isp::placeVectorChecksum(placed.data(), family);
    EXPECT_EQ(isp::vectorChecksumOffset(family), cases[i].offset) << "row " << i;
    EXPECT_EQ(vectorSum(placed), 0u) << "row " << i;
    for (size_t b = 0; b < 32; ++b) {
      if (b < cases[i].offset || b >= cases[i].offset + 4) {
        EXPECT_EQ(placed[b], vectors[b]) << "row " << i << " byte " << b;
      }
    }
  }
}

// ---- the LPC answer ---------------------------------------------------------

TEST(LpcAnswer, WholeLinesDecide) {
  using Outcome = isp::LpcAnswer::Outcome;
  static const struct {
    const char *awaited;
    std::string received;
    Outcome outcome;
    const char *refusal;
  } cases[] = {
      /* 0 */ {"0", "0\r\n", Outcome::Matched, ""},
      // An error return that ends in "0\r\n" is an error, not the success.
      /* 1 */ {"0", "10\r\n", Outcome::Refused, "10"},
      /* 2 */ {"0", "16\r\n", Outcome::Refused, "16"},
      /* 3 */ {"0", "A 0\r\n0\r\n", Outcome::Matched, ""},                        // an echo first
      /* 4 */ {"0", std::string("\xFF\x00", 2) + "0\r\n", Outcome::Matched, ""},  // line noise
      /* 5 */ {"0", "\r\n\r\n0\r\n", Outcome::Matched, ""},
      /* 6 */ {"OK", "RESEND\r\n", Outcome::Refused, "RESEND"},
      /* 7 */ {"OK", "OK\n", Outcome::Matched, ""},
      /* 8 */ {"OK", "xOK\r\n", Outcome::Pending, ""},
      /* 9 */ {"Synchronized", "?Synchronized\r\n", Outcome::Matched, ""},
      /* 10 */ {"Synchronized", "Synchronized", Outcome::Pending, ""},  // no line end yet
      // A line too long for any answer is noise, whatever it ends in.
      /* 11 */ {"0", std::string(80, 'x') + "0\r\n", Outcome::Pending, ""},
      /* 12 */ {"0", std::string(80, '1') + "\r\n0\r\n", Outcome::Matched, ""},
      /* 13 */ {"0", "1234\r\n", Outcome::Pending, ""},  // no return code is that long
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    isp::LpcAnswer answer(cases[i].awaited);
    // Feeding stops at the first decided outcome and later bytes are never fed. A row fed to its
    // end without a decision stays Pending.
    Outcome outcome = Outcome::Pending;
    for (char c : cases[i].received) {
      outcome = answer.feed(static_cast<uint8_t>(c));
      if (outcome != Outcome::Pending) break;
    }
    EXPECT_EQ(outcome, cases[i].outcome) << "row " << i;
    EXPECT_EQ(answer.refusal(), cases[i].refusal) << "row " << i;
  }
}

// ---- YC3121 frames ----------------------------------------------------------

TEST(Yc3121Frames, Requests) {
  const Bytes step2 = isp::yc3121::request(2, isp::yc3121::step2Payload());
  ASSERT_EQ(step2.size(), 293u);  // 4 + 287 + 2
  EXPECT_EQ(Bytes(step2.begin(), step2.begin() + 6), Bytes({0x55, 0x02, 0x21, 0x01, 0x11, 0x11}));
  EXPECT_TRUE(std::all_of(step2.begin() + 6, step2.end() - 2, [](uint8_t b) { return b == 0; }));
  // The CRC covers the 291 bytes before it and is stored low byte first.
  const uint16_t crc = isp::crc16CcittFalse(step2.data(), 291);
  EXPECT_EQ(step2[291], crc & 0xFF);
  EXPECT_EQ(step2[292], crc >> 8);

  // The address sits little-endian in bytes 8 to 11, and every other byte before 268 is zero. The
  // last four bytes hold a CRC-32/MPEG-2 of the first 268, in the byte order word() reads.
  const Bytes step3 = isp::yc3121::step3Payload(0x12345678);
  ASSERT_EQ(step3.size(), 272u);
  EXPECT_EQ(Bytes(step3.begin() + 8, step3.begin() + 12), Bytes({0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(word(step3, 268), isp::crc32Mpeg2(step3.data(), 268));
  for (size_t i = 0; i < 268; ++i) {
    if (i < 8 || i >= 12) {
      EXPECT_EQ(step3[i], 0) << i;
    }
  }

  // In both frames the little-endian length in bytes 2 and 3 is the payload plus 2: 0x0121 = 289
  // for step 2's 287 bytes, and 3 for this one byte.
  const Bytes chunk = isp::yc3121::request(4, {0xAB});
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 5), Bytes({0x55, 0x04, 0x03, 0x00, 0xAB}));
  EXPECT_EQ(chunk.size(), 7u);
}

// A reply as the tests build it: 0xAA, the step, length 3 (one status byte plus 2), the status,
// then a CRC-16 of those five bytes, low byte first.
Bytes yc3121Reply(uint8_t step, uint8_t status) {
  Bytes frame = {0xAA, step, 0x03, 0x00, status};
  const uint16_t crc = isp::crc16CcittFalse(frame.data(), frame.size());
  frame.push_back(uint8_t(crc));
  frame.push_back(uint8_t(crc >> 8));
  return frame;
}

// Where the reply reader finds the reply to step 2 in these bytes, as it
// scans them: the offset, or nothing.
std::optional<size_t> replyOffset(const Bytes &bytes) {
  // received plays the reader's buffer. NeedMore pulls scan.count more bytes from the input, Skip
  // drops scan.count bytes from the front, and the offset returned is the total skipped before a
  // Reply.
  Bytes received;
  size_t next = 0;
  size_t skipped = 0;
  for (;;) {
    const isp::yc3121::ReplyScan scan = isp::yc3121::scanReply(received, 2, 1);
    switch (scan.kind) {
      case isp::yc3121::ReplyScan::Reply: return skipped;
      case isp::yc3121::ReplyScan::Skip:
        received.erase(received.begin(), received.begin() + long(scan.count));
        skipped += scan.count;
        break;
      case isp::yc3121::ReplyScan::NeedMore:
        // Running out of input ends the scan with nothing, where a reader would time out.
        if (next + scan.count > bytes.size()) return std::nullopt;
        received.insert(received.end(), bytes.begin() + long(next),
                        bytes.begin() + long(next + scan.count));
        next += scan.count;
        break;
    }
  }
}

TEST(Yc3121Frames, ReplyScanner) {
  const Bytes reply = yc3121Reply(2, 0);
  Bytes badCrc = reply;
  // The flip changes the CRC's high byte, so the frame keeps its length but fails its check.
  badCrc.back() ^= 1;
  const auto join = [](Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  static const Bytes none;
  const struct {
    Bytes bytes;
    std::optional<size_t> at;
  } cases[] = {
      /* 0 */ {reply, 0},
      /* 1 */ {join({0x00, 0x99}, reply), 2},
      // A stray 0xAA right before the reply: the scan resumes after it.
      /* 2 */ {join({0xAA}, reply), 1},
      /* 3 */ {join({0xAA, 0x02}, reply), 2},
      /* 4 */ {join({0xAA, 0xAA, 0xAA}, reply), 3},
      // A wrong CRC is passed over; a valid reply behind it still counts.
      /* 5 */ {badCrc, std::nullopt},
      /* 6 */ {join(badCrc, reply), 7},
      /* 7 */ {yc3121Reply(3, 0), std::nullopt},  // another step's
      /* 8 */ {Bytes(reply.begin(), reply.end() - 1), std::nullopt},
      /* 9 */ {none, std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(replyOffset(cases[i].bytes), cases[i].at) << "row " << i;
  }
  // A reply announcing a longer payload than the step's is not one.
  Bytes longer = {0xAA, 0x02, 0x04, 0x00, 0x00, 0x00};
  // Length 4 instead of 3, with a CRC that matches, so only the length tells this frame apart.
  const uint16_t crc = isp::crc16CcittFalse(longer.data(), longer.size());
  longer.push_back(uint8_t(crc));
  longer.push_back(uint8_t(crc >> 8));
  EXPECT_EQ(replyOffset(longer), std::nullopt);
}

// ---- N32G020 commands and pages ---------------------------------------------

TEST(N32g020Plan, PagesOfPieces) {
  static const struct {
    size_t length;
    size_t sent;
  } lengths[] = {{0, 0}, {1, 512}, {512, 512}, {513, 1024}, {600, 1024}, {2048, 2048}};
  // Lengths round up to whole 512-byte pages, and 0 stays 0: 513 is sent as 1024.
  for (const auto &c : lengths) EXPECT_EQ(isp::n32g020::sentLength(c.length), c.sent) << c.length;

  const Bytes image = Pattern(600, 3);
  const auto data = [&](size_t from, size_t count) {
    // Every piece carries 128 bytes, zero past the image's end.
    Bytes piece(128, 0);
    if (from < image.size()) {
      std::copy(image.begin() + long(from),
                image.begin() + long(std::min(image.size(), from + count)), piece.begin());
    }
    return piece;
  };
  const auto join = [](Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The header of a piece inside a page. The first piece of each page has 0x84 in place of 0x80
  // and four more header bytes, which differ between the pages at 0 and 512.
  const Bytes plain = {0x00, 0x10, 0x02, 0x00, 0x80};
  const struct {
    size_t offset;
    Bytes command;
  } pieces[] = {
      /* 0 */ {0, join({0x00, 0x10, 0x02, 0x00, 0x84, 0x00, 0x01, 0x00, 0x00}, data(0, 128))},
      /* 1 */ {128, join(plain, data(128, 128))},
      /* 2 */ {384, join(plain, data(384, 128))},
      // The second page: the rest of the image, then zeros.
      /* 3 */ {512, join({0x00, 0x10, 0x02, 0x00, 0x84, 0x00, 0x01, 0x02, 0x00}, data(512, 88))},
      /* 4 */ {640, join(plain, Bytes(128, 0))},
      /* 5 */ {896, join(plain, Bytes(128, 0))},
  };
  for (size_t i = 0; i < std::size(pieces); ++i) {
    // A 600-byte image is sent as 1024 bytes in eight pieces. The rows take pieces of both pages,
    // including the all-zero pieces at 640 and 896 past the image.
    EXPECT_EQ(isp::n32g020::pieceCommand(image.data(), image.size(), pieces[i].offset),
              pieces[i].command)
        << "row " << i;
  }
  EXPECT_EQ(isp::n32g020::queryBootVersionCommand(), Bytes({0x30, 0x13, 0x02, 0x00, 0x04}));
  EXPECT_EQ(isp::n32g020::writeDownloadFlagCommand(), Bytes({0x30, 0x12, 0x00, 0x00, 0x00}));
  EXPECT_EQ(isp::n32g020::resetCommand(), Bytes({0x00, 0x1D, 0x01, 0x00, 0x00}));
}

TEST(N32g020Plan, BootEntryPackets) {
  const Bytes test = isp::n32g020CommunicationTestPacket();
  ASSERT_EQ(test.size(), 20u);
  EXPECT_EQ(Bytes(test.begin(), test.begin() + 10),
            Bytes({0x03, 0xFF, 0x20, 0x00, 0, 0, 0, 0, 0x08, 0x00}));
  EXPECT_EQ(std::string(test.begin() + 12, test.end()), "DEVICE??");

  const Bytes jump = isp::n32g020JumpPacket();
  ASSERT_EQ(jump.size(), 31u);
  // The length here is 0x13 = 19, the length of the jump text, giving 12 + 19 = 31 bytes.
  EXPECT_EQ(Bytes(jump.begin(), jump.begin() + 11),
            Bytes({0x03, 0xFF, 0x62, 0x00, 0, 0, 0, 0, 0x13, 0x00, 0x8D}));
  EXPECT_EQ(std::string(jump.begin() + 12, jump.end()), "Jump to Nation boot");
  // Byte 10 is the XOR of the ten header bytes and byte 11 the XOR of the data from byte 12 on.
  // For the jump packet, 0x03 ^ 0xFF ^ 0x62 ^ 0x13 = 0x8D.
  for (const Bytes *packet : {&test, &jump}) {
    uint8_t header = 0, data = 0;
    for (size_t i = 0; i < 10; ++i) header ^= (*packet)[i];
    for (size_t i = 12; i < packet->size(); ++i) data ^= (*packet)[i];
    EXPECT_EQ((*packet)[10], header);
    EXPECT_EQ((*packet)[11], data);
  }
}

// ---- downloads against the simulated chips ----------------------------------

// What a download said, the steps it reported and how it ended.
struct Download {
  bool ok = false;
  Lines lines;
  std::vector<std::pair<uint64_t, uint64_t>> steps;
  double seconds = 0;

  // An empty string when the download said nothing.
  std::string last() const { return lines.empty() ? std::string() : lines.back(); }
  bool said(const std::string &line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // A count beyond the lines gives all of them.
  Lines first(size_t count) const {
    return Lines(lines.begin(), lines.begin() + long(std::min(count, lines.size())));
  }
};

// The context arrives as const void *; the Download behind it is a mutable local, so the const is
// cast away.
void collectLine(const char *message, const void *context) {
  static_cast<Download *>(const_cast<void *>(context))->lines.push_back(message);
}

void collectStep(uint64_t done, uint64_t total, const void *context) {
  static_cast<Download *>(const_cast<void *>(context))->steps.emplace_back(done, total);
}

using Downloader = bool (*)(MV_HANDLE, const uint8_t *, size_t, isp::CancelFlag,
                            isp::MessageCallback, const void *, isp::StepCallback);

// The whole call is timed, so each test can compare seconds with kHangSeconds.
Download runDownload(MV_HANDLE handle, Downloader downloader, const Bytes &image,
                     isp::CancelFlag cancel = nullptr) {
  Download run;
  const Clock::time_point start = Clock::now();
  run.ok = downloader(handle, image.data(), image.size(), cancel, collectLine, &run, collectStep);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

mvsim::ChipConfig chipConfig(mvsim::ChipKind kind,
                             const std::function<void(mvsim::ChipConfig &)> &tweak = {}) {
  mvsim::ChipConfig config;
  config.kind = kind;
  if (tweak) tweak(config);
  return config;
}

// A simulated chip and the SDK's serial handle on its pseudo-terminal,
// opened as the tool opens it.
class ChipOnLine {
 public:
  // Throws if the chip does not start or the port does not open, which ends the test with the
  // error.
  ChipOnLine(const mvsim::ChipConfig &config, int baud, int stopBits = 0) : chip(config) {
    std::string error;
    if (!chip.start(&error)) throw std::runtime_error("chip: " + error);
    handle_ = MV_Proto_OpenCom(chip.pty_path().c_str(), baud, 8, 0, stopBits);
    if (handle_ == nullptr) throw std::runtime_error("cannot open " + chip.pty_path());
    // Set before any download. One boot-entry test clears it again to make the entry loop end.
    MV_Proto_SetWorkEnabled(handle_, 1);
  }
  // The destructor body closes the port before the chip member is destroyed.
  ~ChipOnLine() { MV_Port_Close(handle_); }

  MV_HANDLE handle() const { return handle_; }
  Download run(Downloader downloader, const Bytes &image, isp::CancelFlag cancel = nullptr) {
    return runDownload(handle_, downloader, image, cancel);
  }

  mvsim::ChipSimulator chip;

 private:
  MV_HANDLE handle_ = nullptr;
};

// A prefix match: "write" also counts the "write at" lines.
size_t count(const Lines &trace, const std::string &prefix) {
  return size_t(std::count_if(trace.begin(), trace.end(), [&](const std::string &line) {
    return line.compare(0, prefix.size(), prefix) == 0;
  }));
}

// The chip's flash holds the image at base, but for the bytes at skip (a
// checksum word the download writes), and fill after it up to end.
void expectFlashHolds(const mvsim::ChipState &state, const Bytes &image, size_t end, uint8_t fill,
                      std::optional<size_t> skip = std::nullopt) {
  // Every wrong byte is counted, but only the first three are reported, so a shifted image does
  // not flood the output.
  ASSERT_GE(state.flash.size(), end);
  size_t wrong = 0;
  for (size_t i = 0; i < end; ++i) {
    if (skip && i >= *skip && i < *skip + 4) continue;
    const uint8_t expected = i < image.size() ? image[i] : fill;
    if (state.flash[i] != expected && wrong++ < 3) {
      ADD_FAILURE() << "flash byte " << i << " is " << int(state.flash[i]) << ", not "
                    << int(expected);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

constexpr int kLpcBaud = 57600;
constexpr uint32_t kLpc1758 = 0x25013F37;  // family 5, Cortex-M3
constexpr uint32_t kLpc2103 = 0x0004FF11;  // family 7, ARM7
constexpr uint32_t kLpc1752 = 0x25001121;  // family 3
constexpr uint32_t kLpc1114 = 0x0444102B;  // family 0, Cortex-M0

TEST(LpcDownload, ProgramsEveryFamilyKind) {
  static const struct {
    uint32_t part;
    size_t size;
    size_t checksumAt;
    const char *erase;  // the sectors prepared and erased
    const char *start;
  } cases[] = {
      /* 0 */ {kLpc1758, 5000, 28, "E 0 29", "G 0 T"},
      /* 1 */ {kLpc2103, 3000, 20, "E 0 7", "G 0 A"},
      /* 2 */ {kLpc1752, 1024, 28, "E 0 15", "G 0 T"},
      // Two blocks, the second programming the last 6 bytes at 1024.
      /* 3 */ {kLpc1758, 1030, 28, "E 0 29", "G 0 T"},
      /* 4 */ {kLpc1114, 1, 28, "E 0 7", "G 0 T"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    ChipOnLine line(chipConfig(mvsim::ChipKind::Lpc,
                               [&](mvsim::ChipConfig &config) { config.lpc_part_id = c.part; }),
                    kLpcBaud);
    const Bytes image = Pattern(c.size, uint32_t(i + 1));
    const Download run = line.run(isp::downloadLpc, image);
    ASSERT_TRUE(run.ok) << "row " << i << ": " << run.last();
    // Blocks of 1024 flash bytes: 5000 needs 5, 1030 needs 2, 1 needs 1.
    const size_t blocks = (c.size + 1023) / 1024;
    // The chip starts once "G" is through, which the download does not wait for.
    ASSERT_TRUE(Eventually([&] { return line.chip.state().started; })) << "row " << i;
    const mvsim::ChipState state = line.chip.state();
    // The flash is checked to the end of the last block, with 0xFF after the image.
    expectFlashHolds(state, image, blocks * 1024, 0xFF, c.checksumAt);
    EXPECT_TRUE(state.valid_code) << "row " << i;
    EXPECT_EQ(vectorSum(state.flash), 0u) << "row " << i;
    // c.start + 4 points at the mode letter of "G 0 T".
    EXPECT_EQ(std::string(1, state.start_mode), std::string(c.start + 4)) << "row " << i;

    // One unlock before preparing and erasing, one for each block, and one before the start:
    // blocks + 2. Every "U " request carries the same code.
    EXPECT_EQ(count(state.trace, "U 23130"), blocks + 2) << "row " << i;
    EXPECT_EQ(count(state.trace, "U "), blocks + 2) << "row " << i;
    EXPECT_EQ(count(state.trace, c.erase), 1u) << "row " << i;
    // Each data line carries 36 bytes, so 29 lines fill one 1044-byte RAM block per 1024 flash
    // bytes.
    EXPECT_EQ(count(state.trace, "W "), 29 * blocks) << "row " << i;
    EXPECT_EQ(count(state.trace, "C "), blocks) << "row " << i;
    EXPECT_EQ(state.trace.back(), c.start) << "row " << i;

    EXPECT_EQ(run.first(11),
              Lines({"download_lpc_isp...", "handshake...", "?", "Synchronized\r\n", "A 0\r\n",
                     "A 0\r\n", "getpid...", "U...", "P...", "E...", "0.00%..."}))
        << "row " << i;
    EXPECT_EQ(run.last(), "download_lpc_isp finished") << "row " << i;
    // One step per line, each shown as its percentage of whole 1044-byte blocks.
    const uint64_t whole = (c.size + 1043) / 1044 * 1044;
    ASSERT_EQ(run.steps.size(), 29 * blocks) << "row " << i;
    // Each step is reported before its line, at the block's flash offset plus the line's 36-byte
    // start. The 29th line starts at 28 * 36 = 1008.
    EXPECT_EQ(run.steps.back(), std::make_pair(uint64_t((blocks - 1) * 1024 + 1008), whole));
  }
}

TEST(LpcDownload, PercentagesOfTheLengthRoundedUpTo1044) {
  static const struct {
    size_t size;
    const char *second;  // the second line's
    const char *last;
  } cases[] = {
      /* 0 */ {5000, "0.69%...", "97.78%..."},  // 36 / 5220, (4096 + 1008) / 5220
      // Blocks step by 1024 bytes of flash and 1044 of RAM: a length just
      // past a block counts its second block beyond the whole.
      /* 1 */ {1030, "3.45%...", "194.64%..."},  // 36 / 1044, (1024 + 1008) / 1044
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ChipOnLine line(chipConfig(mvsim::ChipKind::Lpc), kLpcBaud);
    const Download run = line.run(isp::downloadLpc, Pattern(cases[i].size, 9));
    ASSERT_TRUE(run.ok) << "row " << i;
    EXPECT_EQ(run.lines.at(11), cases[i].second) << "row " << i;
    // The last percentage comes before a final "U..." and the finished line.
    EXPECT_EQ(run.lines.at(run.lines.size() - 3), cases[i].last) << "row " << i;
  }
}

TEST(LpcDownload, EmptyImageStillUnlocksPreparesErasesAndStarts) {
  ChipOnLine line(chipConfig(mvsim::ChipKind::Lpc), kLpcBaud);
  const Download run = line.run(isp::downloadLpc, Bytes());
  ASSERT_TRUE(run.ok) << run.last();
  ASSERT_TRUE(Eventually([&] { return line.chip.state().started; }));
  // With no data there are no "W " or "C " requests. The default chip erases sectors 0 to 29, as
  // the LPC1758 row above does.
  EXPECT_EQ(line.chip.state().trace, Lines({"?", "Synchronized", "A 0", "A 0", "J", "U 23130",
                                            "P 0 29", "E 0 29", "U 23130", "G 0 T"}));
  EXPECT_EQ(run.lines, Lines({"download_lpc_isp...", "handshake...", "?", "Synchronized\r\n",
                              "A 0\r\n", "A 0\r\n", "getpid...", "U...", "P...", "E...", "U...",
                              "download_lpc_isp finished"}));
}

TEST(LpcDownload, UnknownPartFailsBeforeUnlocking) {
  // An LPC1768: a real part, but not one of the table's.
  ChipOnLine line(
      chipConfig(mvsim::ChipKind::Lpc, [](mvsim::ChipConfig &c) { c.lpc_part_id = 0x26013F37; }),
      kLpcBaud);
  const Download run = line.run(isp::downloadLpc, Pattern(100, 1));
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.last(), "getpid failed");
  // The trace ends at the part-id request "J": nothing is unlocked, prepared or written.
  EXPECT_EQ(line.chip.state().trace, Lines({"?", "Synchronized", "A 0", "A 0", "J"}));
}

TEST(LpcDownload, NoChipEndsInHandshakeError) {
  PtyPair nobody;
  // The pseudo-terminal's other side is never read or written, so no answer ever comes.
  MV_HANDLE handle = MV_Proto_OpenCom(nobody.SlavePath().c_str(), kLpcBaud, 8, 0, 0);
  ASSERT_NE(handle, nullptr);
  const Download run = runDownload(handle, isp::downloadLpc, Pattern(100, 1));
  MV_Port_Close(handle);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.lines, Lines({"download_lpc_isp...", "handshake...", "?", "handshake error"}));
  EXPECT_LT(run.seconds, kHangSeconds);
}

// Requests of a download as the chip counts them: "?" 1, "Synchronized" 2,
// the two "A 0" 3 and 4, "J" 5, "U" 6, "P" 7, "E" 8, then "W" 9 and its sum
// 10, and so on to 66; the first block's "U", "P" and "C" are 67 to 69.
TEST(LpcDownload, ChipFaults) {
  static const struct {
    mvsim::ChipFaults faults;
    bool ok;
    const char *last;
  } cases[] = {
      // "10", a compare error, for every attempt of "P": its "0" is no success.
      /* 0 */ {{0, 0, 7, 3, 10, 0, false}, false, "P failed"},
      // The unlock code refused as a wrong one.
      /* 1 */ {{0, 0, 6, 3, 16, 0, false}, false, "U failed"},
      /* 2 */ {{0, 0, 8, 3, 9, 0, false}, false, "E failed"},
      // A sum the chip finds wrong (RESEND) is sent again with its line.
      /* 3 */ {{0, 0, 10, 1, 0, 0, false}, true, "download_lpc_isp finished"},
      /* 4 */ {{0, 0, 10, 3, 0, 0, false}, false, "0.00%...failed"},
      // A copy refused on every attempt fails the block.
      /* 5 */ {{0, 0, 69, 3, 9, 0, false}, false, "96.55%...failed"},
      // An answer garbled once is asked for again.
      /* 6 */ {{0, 7, 0, 1, 0, 0, false}, true, "download_lpc_isp finished"},
      // A stray byte before an answer, and answers split over two writes.
      /* 7 */ {{0, 0, 0, 1, 0, 7, false}, true, "download_lpc_isp finished"},
      /* 8 */ {{0, 0, 0, 1, 0, 0, true}, true, "download_lpc_isp finished"},
      // A chip that stops answering in the middle of a block.
      /* 9 */ {{20, 0, 0, 1, 0, 0, false}, false, "20.69%...failed"},
      /* 10 */ {{1, 0, 0, 1, 0, 0, false}, false, "handshake error"},
  };
  // A 1030-byte image makes two blocks, which brings request 69, the first block's copy, within
  // reach.
  for (size_t i = 0; i < std::size(cases); ++i) {
    ChipOnLine line(
        chipConfig(mvsim::ChipKind::Lpc, [&](mvsim::ChipConfig &c) { c.faults = cases[i].faults; }),
        kLpcBaud);
    const Bytes image = Pattern(1030, uint32_t(i));
    const Download run = line.run(isp::downloadLpc, image);
    EXPECT_EQ(run.ok, cases[i].ok) << "row " << i;
    // Row 5's "96.55%" is 1008 / 1044, the 29th line of the first block. Row 9's "20.69%" is 216 /
    // 1044, six lines through. The failure is appended to that percentage line.
    EXPECT_EQ(run.last(), cases[i].last) << "row " << i;
    EXPECT_LT(run.seconds, kHangSeconds) << "row " << i;
    if (cases[i].ok) {
      ASSERT_TRUE(Eventually([&] { return line.chip.state().started; })) << "row " << i;
      // Only downloads that succeeded are checked, to 2048 bytes with the checksum word at 28.
      expectFlashHolds(line.chip.state(), image, 2048, 0xFF, 28);
    }
  }
}

TEST(LpcDownload, ChipGoneEndsTheDownload) {
  ChipOnLine line(chipConfig(mvsim::ChipKind::Lpc), kLpcBaud);
  // Stops the chip from another thread partway through a 64 KiB download.
  std::thread unplug([&] {
    Eventually([&] { return line.chip.state().requests > 40; });
    line.chip.stop();
  });
  const Download run = line.run(isp::downloadLpc, Pattern(64 * 1024, 2));
  unplug.join();
  EXPECT_FALSE(run.ok);
  // Whatever the step, the last line ends in "...failed".
  EXPECT_EQ(run.last().substr(run.last().size() - 9), "...failed");
  EXPECT_LT(run.seconds, kHangSeconds);
}

// ---- lpc21isp judges the simulated LPC chip ---------------------------------

struct Program {
  int status = -1;
  std::string output;
};

Program runCommand(const std::string &command) {
  Program result;
  // Standard error is merged into the output, so the failure message shows everything the command
  // printed.
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  // A run ended by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(LpcDownload, Lpc21ispAndOurDownloaderProgramTheSameChip) {
  // LPC21ISP is a path given at build time; the test stops at once if nothing can be run there.
  ASSERT_TRUE(access(LPC21ISP, X_OK) == 0) << LPC21ISP << " missing: run scripts/install-deps";
  static const struct {
    uint32_t part;
    size_t checksumAt;
  } cases[] = {{kLpc1758, 28}, {kLpc2103, 20}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    mvsim::ChipSimulator chip(chipConfig(
        mvsim::ChipKind::Lpc, [&](mvsim::ChipConfig &c) { c.lpc_part_id = cases[i].part; }));
    std::string error;
    ASSERT_TRUE(chip.start(&error)) << error;

    // lpc21isp writes, verifies with "M" and starts the code.
    const Bytes theirs = Pattern(9000, uint32_t(10 + i));
    const ScratchDir dir;
    const std::string file = dir.File("image.bin");
    WriteFileBytes(file, theirs);
    // timeout 60 bounds the run, so a hung lpc21isp ends the test with a non-zero status.
    const Program judge = runCommand(std::string("timeout 60 ") + LPC21ISP + " -bin -verify " +
                                     file + " " + chip.pty_path() + " 57600 12000");
    EXPECT_EQ(judge.status, 0) << "row " << i << '\n' << judge.output;
    EXPECT_NE(judge.output.find("Download Finished and Verified correct"), std::string::npos)
        << judge.output;
    ASSERT_TRUE(Eventually([&] { return chip.state().started; })) << "row " << i;
    mvsim::ChipState state = chip.state();
    expectFlashHolds(state, theirs, theirs.size(), 0xFF, cases[i].checksumAt);
    EXPECT_TRUE(state.valid_code) << "row " << i;
    EXPECT_GT(count(state.trace, "M "), 0u) << "row " << i;

    // The chip is back in its boot loader: now ours, the checksum in the
    // same place.
    const Bytes ours = Pattern(3000, uint32_t(20 + i));
    MV_HANDLE handle = MV_Proto_OpenCom(chip.pty_path().c_str(), kLpcBaud, 8, 0, 0);
    ASSERT_NE(handle, nullptr);
    // Starts so far are counted, so the wait below sees only the new start.
    const size_t startsBefore = count(state.trace, "G ");
    const Download run = runDownload(handle, isp::downloadLpc, ours);
    ASSERT_TRUE(run.ok) << "row " << i << ": " << run.last();
    // The handle is closed only after the new start is seen.
    ASSERT_TRUE(Eventually([&] { return count(chip.state().trace, "G ") > startsBefore; }));
    MV_Port_Close(handle);
    state = chip.state();
    expectFlashHolds(state, ours, ours.size(), 0xFF, cases[i].checksumAt);
    EXPECT_TRUE(state.valid_code) << "row " << i;
  }
}

// ---- YC3121 -----------------------------------------------------------------

constexpr int kYc3121Baud = 921600;
constexpr int kTwoStopBits = 2;

TEST(Yc3121Download, ProgramsTheChip) {
  static const size_t sizes[] = {0, 1, 1024, 1025, 5000};
  for (size_t size : sizes) {
    ChipOnLine line(chipConfig(mvsim::ChipKind::Yc3121), kYc3121Baud, kTwoStopBits);
    const Bytes image = Pattern(size, uint32_t(size));
    const Download run = line.run(isp::downloadYc3121, image);
    ASSERT_TRUE(run.ok) << size << ": " << run.last();
    const mvsim::ChipState state = line.chip.state();
    // One chunk past the image must still be erased (0xFF).
    expectFlashHolds(state, image, size + 1024, 0xFF);
    EXPECT_TRUE(state.started) << size;
    EXPECT_EQ(state.host_rate, uint32_t(kYc3121Baud));
    EXPECT_EQ(state.host_stop_bits, 2);
    EXPECT_EQ(state.garbled_bytes, 0u);
    // Step 4 takes 1024-byte chunks: 5000 gives 5, 0 gives none.
    EXPECT_EQ(count(state.trace, "step 4"), (size + 1023) / 1024) << size;
    EXPECT_EQ(run.steps.size(), (size + 1023) / 1024) << size;
  }
  ChipOnLine line(chipConfig(mvsim::ChipKind::Yc3121), kYc3121Baud, kTwoStopBits);
  const Download run = line.run(isp::downloadYc3121, Pattern(1025, 1));
  // "99.90%" is 1024 / 1025, after the first chunk; "100.00%" comes after the second.
  EXPECT_EQ(run.lines,
            Lines({"download_yc3121_isp...", "yc3121_sync...", "yc3121_sync pass",
                   "yc3121_step2...", "yc3121_step2 pass", "yc3121_step3...", "yc3121_step3 pass",
                   "yc3121_step4...", "99.90%", "100.00%", "yc3121_step5...", "yc3121_step5 pass",
                   "download_yc3121_isp finished"}));
}

// Requests as the chip counts them: the synchronisation 1, step 2 is 2,
// step 3 is 3, the chunks of step 4 from 4 on.
TEST(Yc3121Download, ChipFaults) {
  static const struct {
    std::function<void(mvsim::ChipConfig &)> tweak;
    bool ok;
    const char *last;
  } cases[] = {
      // A stray 0xAA right before the answer to step 2.
      /* 0 */ {[](mvsim::ChipConfig &c) { c.faults.stray = 2; }, true,
               "download_yc3121_isp finished"},
      /* 1 */
      {[](mvsim::ChipConfig &c) { c.faults.split_answers = true; }, true,
       "download_yc3121_isp finished"},
      /* 2 */ {[](mvsim::ChipConfig &c) { c.faults.refuse = 3; }, false, "yc3121_step3 fail"},
      /* 3 */
      {[](mvsim::ChipConfig &c) {
         c.faults.refuse = 2;
         c.faults.refuse_code = 0x80;
       },
       false, "yc3121_step2 fail"},
      // The second chunk refused: its percentage is the last line.
      /* 4 */ {[](mvsim::ChipConfig &c) { c.faults.refuse = 5; }, false, "20.48%"},
      // An answer that is no reply: the reader waits out its 3 seconds.
      /* 5 */ {[](mvsim::ChipConfig &c) { c.faults.garble = 2; }, false, "yc3121_step2 fail"},
      /* 6 */ {[](mvsim::ChipConfig &c) { c.faults.silent_after = 3; }, false, "yc3121_step4..."},
      // The synchronisation reply may hold 40 bytes in all, no more.
      /* 7 */
      {[](mvsim::ChipConfig &c) { c.yc3121_sync_length = 36; }, true,
       "download_yc3121_isp finished"},
      /* 8 */ {[](mvsim::ChipConfig &c) { c.yc3121_sync_length = 37; }, false, "yc3121_sync fail"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Two stop bits, passed as 2, as the chip expects; each row checks its own fault's last line.
    ChipOnLine line(chipConfig(mvsim::ChipKind::Yc3121, cases[i].tweak), kYc3121Baud, kTwoStopBits);
    const Bytes image = Pattern(5000, uint32_t(i));
    const Download run = line.run(isp::downloadYc3121, image);
    EXPECT_EQ(run.ok, cases[i].ok) << "row " << i;
    EXPECT_EQ(run.last(), cases[i].last) << "row " << i;
    // Row 5 waits out a 3-second reply time, which must still stay well under kHangSeconds.
    EXPECT_LT(run.seconds, kHangSeconds) << "row " << i;
    if (cases[i].ok) expectFlashHolds(line.chip.state(), image, image.size(), 0xFF);
  }
}

TEST(Yc3121Download, CancelEndsASynchronisationNobodyAnswers) {
  PtyPair nobody;
  MV_HANDLE handle = MV_Proto_OpenCom(nobody.SlavePath().c_str(), kYc3121Baud, 8, 0, 2);
  ASSERT_NE(handle, nullptr);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  // A 200 ms cancel ends the synchronisation, which gets no answer.
  const Download run = runDownload(handle, isp::downloadYc3121, Pattern(10, 1), &cancel);
  canceller.join();
  MV_Port_Close(handle);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.lines, Lines({"download_yc3121_isp...", "yc3121_sync...", "yc3121_sync fail"}));
  // The burst went out all the while.
  const Bytes sent = nobody.Read(4096, 100);
  ASSERT_GE(sent.size(), 10u);
  // Everything sent during the synchronisation is the burst byte 0x99.
  EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](uint8_t b) { return b == 0x99; }));
  EXPECT_LT(run.seconds, kHangSeconds);
}

// ---- N32G020 ----------------------------------------------------------------

constexpr int kN32g020Baud = 115200;
// The flash base the chip reports, checked against every download.
constexpr size_t kN32g020Base = 0x10000;

TEST(N32g020Download, ProgramsTheChipFromItsBase) {
  static const size_t sizes[] = {0, 1, 512, 600, 2000};
  for (size_t size : sizes) {
    ChipOnLine line(chipConfig(mvsim::ChipKind::N32g020), kN32g020Baud);
    const Bytes image = Pattern(size, uint32_t(size));
    const Download run = line.run(isp::downloadN32g020, image);
    ASSERT_TRUE(run.ok) << size << ": " << run.last();
    const mvsim::ChipState state = line.chip.state();
    EXPECT_EQ(state.flash_base, kN32g020Base);
    // Sizes round up to whole 512-byte pages: 600 becomes 1024.
    const size_t sent = (size + 511) / 512 * 512;
    expectFlashHolds(state, image, sent, 0x00);  // zeros up to whole pages
    // The byte just after the sent pages is still erased, so nothing is written beyond them.
    EXPECT_EQ(state.flash.at(sent), 0xFF) << size;
    EXPECT_TRUE(state.started) << size;
    // "write at" counts pages. Since "write" also counts those lines, the second count is every
    // piece: 1024 bytes give 2 and 8.
    EXPECT_EQ(count(state.trace, "write at"), sent / 512) << size;
    EXPECT_EQ(count(state.trace, "write"), sent / 128) << size;
  }
  ChipOnLine line(chipConfig(mvsim::ChipKind::N32g020), kN32g020Baud);
  const Download run = line.run(isp::downloadN32g020, Pattern(600, 1));
  // Eight pieces, each 12.50% of the 1024 bytes sent.
  EXPECT_EQ(run.lines,
            Lines({"download_n32g020_isp...", "n32g020_query_boot_version...",
                   "n32g020_query_boot_version pass", "n32g020_send_boot...", "12.50%", "25.00%",
                   "37.50%", "50.00%", "62.50%", "75.00%", "87.50%", "100.00%",
                   "n32g020_write_download_flag...", "n32g020_write_download_flag pass",
                   "n32g020_reset...", "n32g020_reset pass", "download_n32g020_isp finished"}));
  EXPECT_EQ(line.chip.state().trace,
            Lines({"version", "write at", "write", "write", "write", "write at", "write", "write",
                   "write", "flag", "reset"}));
}

// Requests: the version query 1, the pieces from 2, then the flag and the reset.
TEST(N32g020Download, StatusWordsOtherThan9000Fail) {
  static const struct {
    std::function<void(mvsim::ChipConfig &)> tweak;
    const char *last;
  } cases[] = {
      /* 0 */ {[](mvsim::ChipConfig &c) { c.faults.refuse = 1; },
               "n32g020_query_boot_version fail"},
      /* 1 */
      {[](mvsim::ChipConfig &c) {
         c.faults.refuse = 1;
         c.faults.refuse_code = 0x9001;
       },
       "n32g020_query_boot_version fail"},
      // A piece refused: the send says nothing more than its last percentage.
      /* 2 */ {[](mvsim::ChipConfig &c) { c.faults.refuse = 4; }, "25.00%"},
      /* 3 */
      {[](mvsim::ChipConfig &c) { c.faults.refuse = 10; }, "n32g020_write_download_flag fail"},
      /* 4 */ {[](mvsim::ChipConfig &c) { c.faults.refuse = 11; }, "n32g020_reset fail"},
      // A stray byte before the answer pushes the status word out of place.
      /* 5 */ {[](mvsim::ChipConfig &c) { c.faults.stray = 1; }, "n32g020_query_boot_version fail"},
      /* 6 */
      {[](mvsim::ChipConfig &c) { c.faults.garble = 10; }, "n32g020_write_download_flag fail"},
      /* 7 */ {[](mvsim::ChipConfig &c) { c.faults.silent_after = 5; }, "50.00%"},
  };
  // 1000 bytes are sent as 8 pieces, requests 2 to 9, with the flag at 10 and the reset at 11.
  // Refusing request 4 leaves two pieces through (25.00%); silence after request 5 leaves four
  // (50.00%).
  for (size_t i = 0; i < std::size(cases); ++i) {
    ChipOnLine line(chipConfig(mvsim::ChipKind::N32g020, cases[i].tweak), kN32g020Baud);
    const Download run = line.run(isp::downloadN32g020, Pattern(1000, uint32_t(i)));
    EXPECT_FALSE(run.ok) << "row " << i;
    EXPECT_EQ(run.last(), cases[i].last) << "row " << i;
    EXPECT_LT(run.seconds, kHangSeconds) << "row " << i;
  }
}

TEST(N32g020Download, SplitAnswersStillCount) {
  ChipOnLine line(chipConfig(mvsim::ChipKind::N32g020,
                             [](mvsim::ChipConfig &c) { c.faults.split_answers = true; }),
                  kN32g020Baud);
  const Bytes image = Pattern(700, 4);
  ASSERT_TRUE(line.run(isp::downloadN32g020, image).ok);
  // 700 bytes round up to 1024, zero-filled after the image.
  expectFlashHolds(line.chip.state(), image, 1024, 0x00);
}

TEST(N32g020Download, WrongLineRateHearsNoise) {
  // 9600 does not match the chip's rate, so the chip hears garbled bytes.
  ChipOnLine line(chipConfig(mvsim::ChipKind::N32g020), 9600);
  const Download run = line.run(isp::downloadN32g020, Pattern(100, 1));
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.last(), "n32g020_query_boot_version fail");
  EXPECT_GT(line.chip.state().garbled_bytes, 0u);
}

TEST(IspDownloads, CancelFromAnotherThreadStopsAtTheNextStep) {
  static const struct {
    mvsim::ChipKind kind;
    int baud;
    int stopBits;
    Downloader download;
    size_t size;
    // The images are large enough that each cancel comes in the middle of the data.
    uint64_t cancelAfter;  // requests
  } cases[] = {
      /* 0 */ {mvsim::ChipKind::Lpc, kLpcBaud, 0, isp::downloadLpc, 64 * 1024, 40},
      /* 1 */
      {mvsim::ChipKind::Yc3121, kYc3121Baud, kTwoStopBits, isp::downloadYc3121, 400 * 1024, 10},
      /* 2 */ {mvsim::ChipKind::N32g020, kN32g020Baud, 0, isp::downloadN32g020, 200 * 1024, 10},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    ChipOnLine line(chipConfig(c.kind), c.baud, c.stopBits);
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
      Eventually([&] { return line.chip.state().requests > c.cancelAfter; });
      cancel = true;
    });
    const Download run = line.run(c.download, Pattern(c.size, 2), &cancel);
    canceller.join();
    EXPECT_FALSE(run.ok) << "row " << i;
    EXPECT_EQ(run.last(), "canceled") << "row " << i;
    // A cancelled download must never start the chip.
    EXPECT_FALSE(line.chip.state().started) << "row " << i;
  }
}

TEST(N32g020BootEntry, FromTheApplicationIntoTheBootLoader) {
  ChipOnLine line(chipConfig(mvsim::ChipKind::N32g020,
                             [](mvsim::ChipConfig &c) { c.n32g020_application = true; }),
                  kN32g020Baud);
  // The chip starts in its application, not its boot loader.
  EXPECT_FALSE(line.chip.state().in_boot_loader);
  Download entry;
  entry.ok = isp::enterN32g020Boot(line.handle(), collectLine, &entry);
  ASSERT_TRUE(entry.ok);
  EXPECT_EQ(entry.lines, Lines({"n32g020_enter_boot...", "n32g020_enter_boot success"}));
  mvsim::ChipState state = line.chip.state();
  EXPECT_TRUE(state.in_boot_loader);
  EXPECT_EQ(state.host_rate, 115200u);
  EXPECT_EQ(state.garbled_bytes, 0u);
  ASSERT_GE(state.trace.size(), 2u);
  // The first packet has command byte 0x20 = 32, the communication test; the jump's byte 0x62 = 98
  // appears exactly once.
  EXPECT_EQ(state.trace.front(), "packet 32");
  EXPECT_EQ(std::count(state.trace.begin(), state.trace.end(), "packet 98"), 1);

  const Bytes image = Pattern(1500, 6);
  ASSERT_TRUE(line.run(isp::downloadN32g020, image).ok);
  state = line.chip.state();
  // 1500 bytes fill three pages, 1536 bytes, zeros after the image.
  expectFlashHolds(state, image, 1536, 0x00);
  // The new code runs: the board's firmware answers again.
  EXPECT_TRUE(state.started);
  EXPECT_FALSE(state.in_boot_loader);
}

TEST(N32g020BootEntry, EndsOnCancelOrWhenThePortCloses) {
  // The same entry is ended once by clearing the work flag and once by stopping the chip.
  for (bool unplug : {false, true}) {
    // A bare boot loader never answers as the firmware would.
    ChipOnLine line(chipConfig(mvsim::ChipKind::N32g020), kN32g020Baud);
    std::thread stopper([&] {
      // Garbled bytes show that the entry has begun talking at a rate the boot loader cannot read.
      Eventually([&] { return line.chip.state().garbled_bytes > 0; });
      if (unplug) {
        line.chip.stop();
      } else {
        MV_Proto_SetWorkEnabled(line.handle(), 0);
      }
    });
    Download entry;
    const Clock::time_point start = Clock::now();
    entry.ok = isp::enterN32g020Boot(line.handle(), collectLine, &entry);
    stopper.join();
    EXPECT_FALSE(entry.ok) << unplug;
    // Only the opening line is printed; neither ending adds a line.
    EXPECT_EQ(entry.lines, Lines({"n32g020_enter_boot..."})) << unplug;
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kHangSeconds);
  }
}

}  // namespace
