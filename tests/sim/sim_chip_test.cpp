// The simulator's bare chips seen from a raw host on their pseudo-terminal:
// each boot loader's dialogue as rows of bytes sent and bytes expected,
// written here from the chips' protocols (frames and checks as literal
// bytes), with no code of the tool's downloaders.
#include "morvane_sim/chip_simulator.h"
#include "morvane_sim/command_line.h"
#include "support/bytes.h"
#include "support/descriptor_io.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using morvane::testing_support::Bytes;
using morvane::testing_support::Eventually;
using morvane::testing_support::ReadUpTo;
using morvane::testing_support::WriteAll;

constexpr int kWaitMs = 2000;  // answers normally take microseconds
// rest() waits this long, so every talk() adds at least this much to a test.
constexpr int kQuietMs = 150;  // long enough to trust that nothing comes

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// "AA 01 04 00" -> bytes.
Bytes hex(const std::string &s) {
  Bytes out;
  for (size_t at = 0; at < s.size();) {
    if (s[at] == ' ') {
      ++at;
      continue;
    }
    // Takes two hex digits at a time and skips spaces, so "AA 01" gives 0xAA 0x01; a token that is
    // not hex makes stoul throw.
    out.push_back(static_cast<uint8_t>(std::stoul(s.substr(at, 2), nullptr, 16)));
    at += 2;
  }
  return out;
}

// a is taken by value and extended, so nested joins build a frame without touching their inputs.
Bytes join(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string shown(const Bytes &bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "<%02X>", b);
    // Printable ASCII stays as it is and anything else becomes <XX>, so "OK\r\n" shows as
    // "OK<0D><0A>" and a failed comparison stays readable.
    out += b >= 0x20 && b < 0x7F ? std::string(1, char(b)) : std::string(digits);
  }
  return out;
}

// A raw host on the chip's pseudo-terminal at a line rate.
class ChipHost {
 public:
  // The chip starts before its terminal is opened; a failure at either step throws, which fails
  // the test.
  explicit ChipHost(const mvsim::ChipConfig &config, uint32_t baud, bool twoStopBits = false)
      : chip(config) {
    std::string error;
    if (!chip.start(&error)) throw std::runtime_error("chip: " + error);
    fd_ = open(chip.pty_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + chip.pty_path());
    setLine(baud, twoStopBits);
  }
  ~ChipHost() { close(fd_); }

  void setLine(uint32_t baud, bool twoStopBits = false) {
    struct termios2 tio {};
    // BOTHER takes the rate as a plain number from c_ispeed and c_ospeed, so rates such as 921600
    // work; the zeroed local flags give non-canonical input with no echo. The chip sees these
    // settings, and its state reports the rate and stop bits.
    tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT) | (twoStopBits ? CSTOPB : 0);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    if (ioctl(fd_, TCSETS2, &tio) != 0) throw std::runtime_error("TCSETS2");
  }

  // Sends, then reads as many bytes as expected.
  Bytes chat(const Bytes &send, size_t expected) {
    // A failed write returns nothing, which fails the row's comparison; an empty send only reads.
    if (!send.empty() && !WriteAll(fd_, send.data(), send.size())) return {};
    // Expecting nothing reads nothing, so a stray answer shows up in the next row or in rest().
    return expected == 0 ? Bytes() : ReadUpTo(fd_, expected, kWaitMs);
  }
  // Collects up to 4096 bytes that arrive within kQuietMs.
  Bytes rest() { return ReadUpTo(fd_, 4096, kQuietMs); }

  // Rows of bytes sent and bytes expected back, in order.
  struct Row {
    Bytes send;
    Bytes expect;
  };
  void talk(const std::vector<Row> &rows) {
    // Each row reads exactly as many bytes as it expects, so one byte too many shifts into the
    // next row or into the final check.
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(shown(chat(rows[i].send, rows[i].expect.size())), shown(rows[i].expect))
          << "row " << i;
    }
    EXPECT_EQ(shown(rest()), "") << "after the last row";
  }

  mvsim::ChipSimulator chip;

 private:
  int fd_ = -1;
};

// Every other field keeps its default.
mvsim::ChipConfig chipOf(mvsim::ChipKind kind) {
  mvsim::ChipConfig config;
  config.kind = kind;
  return config;
}

// ---- LPC --------------------------------------------------------------------

TEST(SimLpcChip, IspDialogue) {
  ChipHost host(chipOf(mvsim::ChipKind::Lpc), 57600);
  const std::string ram = "268435968";  // 0x10000200, above the boot loader's own RAM
  // The rows form one dialogue, each relying on the state left by the earlier ones: the unlock at
  // row 7, the prepares at rows 10 and 22, the RAM line written at rows 16 to 20.
  host.talk({
      /* 0 */ {text("?"), text("Synchronized\r\n")},
      /* 1 */ {text("Synchronized\r\n"), text("Synchronized\r\nOK\r\n")},
      /* 2 */ {text("12000\r\n"), text("12000\r\nOK\r\n")},
      /* 3 */ {text("J\r\n"), text("J\r\n0\r\n620838711\r\n")},  // 0x25013F37, an LPC1758
      /* 4 */ {text("K\r\n"), text("K\r\n0\r\n2\r\n4\r\n")},
      /* 5 */ {text("U 64987\r\n"), text("U 64987\r\n16\r\n")},  // not the unlock code
      /* 6 */ {text("E 0 0\r\n"), text("E 0 0\r\n15\r\n")},      // locked
      /* 7 */ {text("U 23130\r\n"), text("U 23130\r\n0\r\n")},
      /* 8 */ {text("E 0 0\r\n"), text("E 0 0\r\n9\r\n")},    // not prepared
      /* 9 */ {text("P 0 30\r\n"), text("P 0 30\r\n7\r\n")},  // sectors 0 to 29
      /* 10 */ {text("P 0 0\r\n"), text("P 0 0\r\n0\r\n")},
      /* 11 */ {text("E 0 0\r\n"), text("E 0 0\r\n0\r\n")},
      // The echo goes with "A 0" itself, then stops.
      /* 12 */ {text("A 0\r\n"), text("A 0\r\n0\r\n")},
      /* 13 */ {text("W 268435456 4\r\n"), text("14\r\n")},
      /* 14 */ {text("W 268435969 4\r\n"), text("13\r\n")},
      /* 15 */ {text("W " + ram + " 5\r\n"), text("6\r\n")},
      /* 16 */ {text("W " + ram + " 4\r\n"), text("0\r\n")},
      // 01 02 03 04 as one uuencoded line, its sum 10 sent wrong first.
      /* 17 */ {text("$`0(#!```\r\n"), {}},
      /* 18 */ {text("11\r\n"), text("RESEND\r\n")},
      /* 19 */ {text("$`0(#!```\r\n"), {}},
      /* 20 */ {text("10\r\n"), text("OK\r\n")},
      /* 21 */ {text("C 0 " + ram + " 256\r\n"), text("9\r\n")},  // the erase used the prepare
      /* 22 */ {text("P 0 0\r\n"), text("0\r\n")},
      /* 23 */ {text("C 0 " + ram + " 300\r\n"), text("6\r\n")},
      /* 24 */ {text("C 1 " + ram + " 256\r\n"), text("3\r\n")},
      /* 25 */ {text("C 0 " + ram + " 256\r\n"), text("0\r\n")},
      /* 26 */ {text("M 0 " + ram + " 4\r\n"), text("0\r\n")},
      /* 27 */ {text("M 4 " + ram + " 4\r\n"), text("10\r\n0\r\n")},  // differs at offset 0
      /* 28 */ {text("R 0 4\r\n"), text("0\r\n$`0(#!```\r\n10\r\n")},
      /* 29 */ {text("OK\r\n"), {}},
      /* 30 */ {text("X\r\n"), text("1\r\n")},
      /* 31 */ {text("U\r\n"), text("12\r\n")},
      /* 32 */ {text("G 0 A\r\n"), text("12\r\n")},  // no ARM mode on a Cortex-M part
      /* 33 */ {text("G 0 T\r\n"), text("0\r\n")},
      // The code's vectors do not sum to zero; the board's next reset, a
      // "?", finds the boot loader.
      /* 34 */ {text("?"), text("Synchronized\r\n")},
  });
  // Read after the dialogue, so the state reflects every row.
  const mvsim::ChipState state = host.chip.state();
  // 256 bytes copied from RAM, which held zeros past the line written.
  EXPECT_EQ(Bytes(state.flash.begin(), state.flash.begin() + 8), hex("01 02 03 04 00 00 00 00"));
  // The copy moved 256 bytes to offset 0, so offset 256 keeps its erased value.
  EXPECT_EQ(state.flash.at(256), 0xFF);
  EXPECT_TRUE(state.started);
  EXPECT_FALSE(state.valid_code);
  // Row 32's 'A' was refused, so the start mode recorded comes from row 33.
  EXPECT_EQ(state.start_mode, 'T');
  EXPECT_EQ(state.host_rate, 57600u);
}

TEST(SimLpcChip, TakesTheRateOfItsSynchronisation) {
  // The synchronisation at 57600 fixes the chip's line rate; the host then changes its own rate
  // without telling the chip.
  ChipHost host(chipOf(mvsim::ChipKind::Lpc), 57600);
  EXPECT_EQ(shown(host.chat(text("?"), 14)), shown(text("Synchronized\r\n")));
  EXPECT_EQ(host.chip.state().line_rate, 57600u);
  // From here on the chip hears the host at the wrong rate.
  host.setLine(9600);
  EXPECT_EQ(shown(host.chat(text("Synchronized\r\n"), 0)), "");
  EXPECT_EQ(shown(host.rest()), "");
  // 14 is the length of "Synchronized\r\n", twelve letters plus CR and LF: every byte arrived
  // garbled and none got an answer.
  EXPECT_EQ(host.chip.state().garbled_bytes, 14u);
}

TEST(SimLpcChip, FaultsCountRequests) {
  mvsim::ChipConfig config = chipOf(mvsim::ChipKind::Lpc);
  // The faults follow the request count: the first answer has its first byte inverted (0x53 'S'
  // becomes 0xAC), the second gets a stray 0xFF in front, the third is refused with code 10, and
  // after the third nothing is answered.
  config.faults.garble = 1;
  config.faults.stray = 2;
  config.faults.refuse = 3;
  config.faults.refuse_code = 10;
  config.faults.silent_after = 3;
  ChipHost host(config, 57600);
  host.talk({
      {text("?"), join(hex("AC"), text("ynchronized\r\n"))},  // 'S' inverted
      {text("?"), join(hex("FF"), text("Synchronized\r\n"))},
      {text("Synchronized\r\n"), text("Synchronized\r\n10\r\n")},
      {text("Synchronized\r\n"), {}},  // silent from now on
  });
  // The fourth request, met with silence, is not counted.
  EXPECT_EQ(host.chip.state().requests, 3u);
}

// ---- YC3121 -----------------------------------------------------------------

TEST(SimYc3121Chip, FramesAndSteps) {
  ChipHost host(chipOf(mvsim::ChipKind::Yc3121), 921600, true);
  // The length after the step byte, low byte first, counts the payload and the two check bytes:
  // 0x0121 = 289 = 2 + 285 payload bytes + 2.
  const Bytes step2 = join(join(hex("55 02 21 01 11 11"), Bytes(285, 0)), hex("24 30"));
  Bytes step2BadCrc = step2;
  // Inverting the last check byte is enough for the chip to reject the frame.
  step2BadCrc.back() ^= 0xFF;
  // Image length 4 at bytes 8 to 11, the CRC-32 of bytes 0 to 267 at 268.
  Bytes step3Payload(272, 0);
  step3Payload[8] = 4;
  const Bytes step3Crc = hex("38 2F D9 F7");
  std::copy(step3Crc.begin(), step3Crc.end(), step3Payload.begin() + 268);
  const Bytes step3 = join(join(hex("55 03 12 01"), step3Payload), hex("DA 10"));
  // Row 1 is answered as step 3, so the sync bytes left in front of the frame are passed over;
  // each answer's length 3 is one status byte and two check bytes.
  host.talk({
      /* 0 */ {hex("99 99 99 99 99 99 99 99 99 99"), hex("AA 01 04 00 31 21 7D 0B")},
      /* 1 */ {join(hex("99 99 00"), step3), hex("AA 03 03 00 06 8C DF")},  // before step 2
      /* 2 */ {step2BadCrc, hex("AA 02 03 00 02 BC E9")},
      /* 3 */ {hex("55 02 04 00 11 11 A5 81"), hex("AA 02 03 00 03 9D F9")},  // too short
      /* 4 */ {step2, hex("AA 02 03 00 00 FE C9")},
      /* 5 */ {step3, hex("AA 03 03 00 00 4A BF")},
      /* 6 */ {hex("55 09 02 00 4D B5"), hex("AA 09 03 00 07 06 A7")},  // no such step
      // The image in, step 5 follows by itself.
      /* 7 */
      {hex("55 04 06 00 01 02 03 04 C0 F3"), hex("AA 04 03 00 00 67 EE AA 05 03 00 00 D3 98")},
  });
  const mvsim::ChipState state = host.chip.state();
  // Four image bytes, the length given at payload byte 8; the next byte keeps its erased value.
  EXPECT_EQ(Bytes(state.flash.begin(), state.flash.begin() + 5), hex("01 02 03 04 FF"));
  EXPECT_TRUE(state.started);
  EXPECT_EQ(state.host_stop_bits, 2);
  EXPECT_EQ(state.trace.front(), "sync");
}

TEST(SimYc3121Chip, ImageBoundsAndRestart) {
  ChipHost host(chipOf(mvsim::ChipKind::Yc3121), 921600);
  Bytes step3Payload(272, 0);
  step3Payload[8] = 4;
  const Bytes step3Crc = hex("38 2F D9 F7");
  std::copy(step3Crc.begin(), step3Crc.end(), step3Payload.begin() + 268);
  // A single 0x99 is enough to synchronise here; FramesAndSteps sends ten.
  host.talk({
      {hex("99"), hex("AA 01 04 00 31 21 7D 0B")},
      {join(join(hex("55 02 21 01 11 11"), Bytes(285, 0)), hex("24 30")),
       hex("AA 02 03 00 00 FE C9")},
      {join(join(hex("55 03 12 01"), step3Payload), hex("DA 10")), hex("AA 03 03 00 00 4A BF")},
      {hex("55 04 06 00 01 02 03 04 C0 F3"), hex("AA 04 03 00 00 67 EE AA 05 03 00 00 D3 98")},
      // Restarted: a frame is no burst, a burst is answered again.
      {hex("55 04 03 00 05 6D E4"), {}},
      {hex("99 99"), hex("AA 01 04 00 31 21 7D 0B")},
  });
}

// ---- N32G020 ----------------------------------------------------------------

TEST(SimN32g020Chip, CommandsAndPages) {
  ChipHost host(chipOf(mvsim::ChipKind::N32g020), 115200);
  const Bytes piece(128, 0x5A);
  // Length 0x84 is 132, four address bytes plus the 128-byte piece; a plain piece has length 0x80,
  // 128.
  const auto addressed = [&](const std::string &address) {
    return join(hex("00 10 02 00 84 " + address), piece);
  };
  const Bytes plain = join(hex("00 10 02 00 80"), piece);
  // Row 6 opens the page at 0x10200, offset 0x200 past the flash base; it and rows 7 to 9 write
  // four pieces covering 0x200 to 0x3FF, so the fifth piece at row 10 is refused.
  host.talk({
      /* 0 */ {hex("30 13 02 00 04"), hex("01 00 02 20 90 00")},
      /* 1 */ {hex("30 13 01 00 04"), hex("6A 86")},
      /* 2 */ {plain, hex("69 85")},                     // no page opened yet
      /* 3 */ {addressed("00 01 00 80"), hex("6A 80")},  // not on a page
      /* 4 */ {addressed("00 00 FE 00"), hex("6A 80")},  // below 0x10000
      /* 5 */ {addressed("00 05 00 00"), hex("6A 84")},  // past the flash
      /* 6 */ {addressed("00 01 02 00"), hex("90 00")},
      /* 7 */ {plain, hex("90 00")},
      /* 8 */ {plain, hex("90 00")},
      /* 9 */ {plain, hex("90 00")},
      /* 10 */ {plain, hex("69 85")},  // a page holds four pieces
      /* 11 */ {join(hex("00 10 02 00 10"), Bytes(16, 0)), hex("67 00")},
      /* 12 */ {hex("00 55 00 00 00"), hex("6D 00")},
      /* 13 */ {hex("30 12 00 00 00"), hex("90 00")},
      /* 14 */ {hex("00 1D 01 00 00"), hex("90 00")},
  });
  const mvsim::ChipState state = host.chip.state();
  EXPECT_EQ(state.flash_base, 0x10000u);
  // The bytes just outside the page keep their erased value, which shows the writes landed exactly
  // on the page.
  EXPECT_EQ(Bytes(state.flash.begin() + 0x1FF, state.flash.begin() + 0x201), hex("FF 5A"));
  EXPECT_EQ(Bytes(state.flash.begin() + 0x3FF, state.flash.begin() + 0x401), hex("5A FF"));
  EXPECT_TRUE(state.started);
}

TEST(SimN32g020Chip, ACommandCutShortIsDropped) {
  ChipHost host(chipOf(mvsim::ChipKind::N32g020), 115200);
  // Three bytes of a five-byte command, with no answer.
  EXPECT_EQ(shown(host.chat(hex("30 13 02"), 0)), "");
  // The pause lets the chip drop the partial command, so the full one sent next is read on its
  // own.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(shown(host.chat(hex("30 13 02 00 04"), 6)), shown(hex("01 00 02 20 90 00")));
  EXPECT_EQ(shown(host.rest()), "");
}

TEST(SimN32g020Chip, ApplicationFirmwareJumpsToTheBootLoader) {
  mvsim::ChipConfig config = chipOf(mvsim::ChipKind::N32g020);
  config.n32g020_application = true;
  ChipHost host(config, 115200);
  // Laid out like wire() in raw_host.h: head 0xFF, command 0x0020, length 8 at bytes 8 and 9, then
  // eight data bytes, twenty bytes in all.
  const Bytes test = hex("03 FF 20 00 00 00 00 00 08 00 D4 18 44 45 56 49 43 45 3F 3F");
  // At the boot loader's rate the firmware hears noise.
  EXPECT_EQ(shown(host.chat(test, 0)), "");
  EXPECT_EQ(shown(host.rest()), "");
  EXPECT_EQ(host.chip.state().garbled_bytes, test.size());

  // The application firmware talks at 9600; at the boot loader's 115200 it counted all twenty
  // bytes as garbled.
  host.setLine(9600);
  host.talk({
      {test, hex("03 FE 20 00 00 00 00 00 0B 00 D6 5B 4E 33 32 47 30 32 30 20 41 50 50")},
      {hex("03 FF 62 00 00 00 00 00 13 00 8D 3C 4A 75 6D 70 20 74 6F 20 4E 61 74 69 6F 6E 20 62 "
           "6F 6F 74"),
       {}},
  });
  EXPECT_TRUE(host.chip.state().in_boot_loader);
  // Once in the boot loader, the chip uses 115200 no matter which rate the firmware had.
  EXPECT_EQ(host.chip.state().line_rate, 115200u);
  host.setLine(115200);
  // The host must follow the chip's rate before the boot loader answers.
  host.talk({{hex("30 13 02 00 04"), hex("01 00 02 20 90 00")}});
}

// ---- the executable's options -------------------------------------------------

TEST(SimChipCommandLine, Options) {
  mvsim::CommandLine line;
  std::string error;
  ASSERT_TRUE(mvsim::parse_command_line(
      {"--chip=yc3121", "--baud=460800", "--flash=chip.bin", "--sync-length=37", "--refuse=3",
       "--refusals=2", "--refuse-code=0x80", "--garble=4", "--stray=5", "--silent-after=6",
       "--split-answers"},
      line, error))
      << error;
  // --refuse-code accepts hexadecimal, as 0x80 shows.
  EXPECT_EQ(line.chip.kind, mvsim::ChipKind::Yc3121);
  EXPECT_EQ(line.chip.baud, 460800u);
  EXPECT_EQ(line.chip.flash_file, "chip.bin");
  EXPECT_EQ(line.chip.yc3121_sync_length, 37);
  EXPECT_EQ(line.chip.faults.refuse, 3u);
  EXPECT_EQ(line.chip.faults.refusals, 2u);
  EXPECT_EQ(line.chip.faults.refuse_code, 0x80u);
  EXPECT_EQ(line.chip.faults.garble, 4u);
  EXPECT_EQ(line.chip.faults.stray, 5u);
  EXPECT_EQ(line.chip.faults.silent_after, 6u);
  EXPECT_TRUE(line.chip.faults.split_answers);
  EXPECT_TRUE(line.config.pty.enabled);
  EXPECT_FALSE(line.config.udp.enabled);

  // A value may also follow as the next argument, as "--chip" "lpc" does.
  ASSERT_TRUE(mvsim::parse_command_line({"--chip", "lpc", "--part-id=0x0004FF11"}, line, error));
  EXPECT_EQ(line.chip.lpc_part_id, 0x0004FF11u);
  ASSERT_TRUE(mvsim::parse_command_line({"--chip=n32g020", "--application"}, line, error));
  EXPECT_TRUE(line.chip.n32g020_application);

  // Refused: an unknown chip kind, a UDP or TCP transport together with a chip, zero refusals and
  // a refuse code of 0x10000.
  static const std::vector<std::string> bad[] = {{"--chip=stm32"},
                                                 {"--chip=lpc", "--udp"},
                                                 {"--chip=lpc", "--tcp=127.0.0.1:0"},
                                                 {"--refusals=0"},
                                                 {"--refuse-code=0x10000"}};
  for (const auto &args : bad) {
    EXPECT_FALSE(mvsim::parse_command_line(args, line, error)) << args.back();
  }
}

}  // namespace
