/*
 * Drives an LPC boot loader through a serial download. run sends the four synchronisation lines
 * and reads the part identifier with "J" to pick a family. It then unlocks, prepares and erases
 * sectors 0 to the family's last one. writeBlocks loads each 1 KiB of the image into RAM as
 * uuencoded lines, then unlocks, prepares its sector and copies it to flash, and "G" starts the
 * code. Every command goes through command, which feeds the received bytes to a fresh LpcAnswer.
 * Each failure says one line and returns false, leaving the port open.
 */
#include "LpcDownloader.h"

#include "IspSession.h"
#include "LpcAnswer.h"
#include "LpcParts.h"
#include "Uuencode.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace isp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSyncTimeoutMs = 500;
constexpr uint32_t kCommandTimeoutMs = 300;
// Each command gets up to this many tries. A failed write, a time-out and a refusal each use one
// try; a closed port ends them at once.
constexpr int kAttempts = 3;

// Each block programs 1 KiB of flash from 29 lines (1044 bytes) in RAM; the
// per-block prepare takes sectors to be 4 KiB.
constexpr size_t kBlockBytes = 1024;
// 29 is the fewest 36-byte lines that cover 1024 bytes, since 28 lines reach only 1008.
constexpr size_t kLinesPerBlock = 29;
constexpr size_t kRamBlockBytes = kLinesPerBlock * kLpcLineBytes;
constexpr size_t kSectorBytes = 4096;

// The code the LPC boot loaders document for "U"; any other is refused.
constexpr unsigned kUnlockCode = 23130;

// "J" is asked up to three times, each time after a 200 ms pause, and each of its two answer lines
// must end within 300 ms and 19 bytes.
constexpr int kPartIdAttempts = 3;
constexpr auto kPartIdPause = std::chrono::milliseconds(200);
constexpr uint32_t kPartIdWriteTimeoutMs = 500;
constexpr uint32_t kPartIdLineTimeoutMs = 300;
constexpr size_t kPartIdLineMax = 19;
constexpr uint32_t kStartWriteTimeoutMs = 500;

// A line of "length character" + 36 bytes uuencoded, as the chips count it.
constexpr char kLineLength = static_cast<char>(' ' + kLpcLineBytes);

// A line sent and the line awaited in reply; "?" alone goes without a line end.
struct SyncStep {
  const char *command;
  const char *answer;
};

// The third line stands where the chips take the crystal frequency, which
// the parts in the table ignore; the fourth turns the echo off.
constexpr SyncStep kSyncSteps[] = {
    {"?", "Synchronized"},
    {"Synchronized\r\n", "OK"},
    {"A 0\r\n", "OK"},
    {"A 0\r\n", "0"},
};

// A command line; addresses and counts go in decimal.
template <typename... Numbers>
std::string format(const char *pattern, Numbers... numbers) {
  char text[64];
  // snprintf cuts anything beyond 63 characters; the patterns here with 32-bit numbers stay well
  // under that.
  std::snprintf(text, sizeof text, pattern, numbers...);
  return text;
}

class LpcSession : private IspSession {
 public:
  LpcSession(MV_HANDLE handle, CancelFlag cancel, Messages say) : IspSession(handle, cancel, say) {}

  bool run(const uint8_t *image, size_t length);

 private:
  bool command(const std::string &text, const char *answer, uint32_t timeoutMs) const;
  bool command(const std::string &text, const char *answer) const {
    return command(text, answer, kCommandTimeoutMs);
  }
  bool awaitAnswer(LpcAnswer &answer, uint32_t timeoutMs) const;
  // Sent before every prepare and before "G", each awaiting the return code 0.
  bool unlock() const { return command(format("U %u\r\n", kUnlockCode), "0"); }
  uint32_t readPartId() const;
  // False once its failure line is said.
  bool writeBlocks(const uint8_t *image, size_t length, const LpcFamily &family) const;
};

// Returns true on the awaited line. Returns false after three failed tries, or as soon as the port
// is found closed.
bool LpcSession::command(const std::string &text, const char *answer, uint32_t timeoutMs) const {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Stale bytes from an earlier try or command are dropped, so they cannot match or refuse this
    // one.
    port_.discardInput();
    if (!port_.write(text, timeoutMs)) continue;
    // A new LpcAnswer per try, so a half line left from the last try is not joined to the next.
    LpcAnswer awaited(answer);
    if (awaitAnswer(awaited, timeoutMs)) return true;
    if (!port_.isOpen()) return false;
  }
  return false;
}

// True only on Matched. A refusal returns false at once rather than waiting out the time.
bool LpcSession::awaitAnswer(LpcAnswer &answer, uint32_t timeoutMs) const {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (Clock::time_point now = Clock::now(); now <= end && port_.isOpen(); now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    // The wait is the time left plus 1 ms, so a read at the deadline still waits rather than using
    // a zero time-out.
    const std::optional<uint8_t> byte = port_.readByte(static_cast<uint32_t>(left) + 1);
    if (!byte) continue;
    switch (answer.feed(*byte)) {
      case LpcAnswer::Outcome::Matched: return true;
      case LpcAnswer::Outcome::Refused: return false;
      case LpcAnswer::Outcome::Pending: break;
    }
  }
  return false;
}

// Returns 0 after three failed tries; 0 is in no part entry, so findLpcFamily then gives null.
uint32_t LpcSession::readPartId() const {
  for (int attempt = 0; attempt < kPartIdAttempts; ++attempt) {
    std::this_thread::sleep_for(kPartIdPause);
    port_.discardInput();
    port_.write(std::string("J\r\n"), kPartIdWriteTimeoutMs);
    const std::string code = port_.readLine(kPartIdLineMax, kPartIdLineTimeoutMs);
    // Only the line end of the return-code line is checked, not its value. A line cut at 19 bytes
    // or by the time-out starts another try.
    if (code.empty() || code.back() != '\n') continue;
    const std::string id = port_.readLine(kPartIdLineMax, kPartIdLineTimeoutMs);
    if (id.empty() || id.back() != '\n') continue;
    // The number at the start of the line; one that overflows is no part.
    const unsigned long long value = std::strtoull(id.c_str(), nullptr, 10);
    return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
  }
  return 0;
}

bool LpcSession::writeBlocks(const uint8_t *image, size_t length, const LpcFamily &family) const {
  // The progress total: the length rounded up to whole RAM blocks, e.g. 3000 bytes give 3 × 1044 =
  // 3132.
  const size_t whole = (length + kRamBlockBytes - 1) / kRamBlockBytes * kRamBlockBytes;
  // Bytes past the image read as erased flash.
  std::vector<uint8_t> block(kRamBlockBytes);
  // Blocks start every 1024 bytes and each loads up to 1044. For 2500 bytes the blocks start at 0,
  // 1024 and 2048, and the last takes 452 bytes of image followed by 0xFF.
  for (size_t flash = 0; flash < length; flash += kBlockBytes) {
    // Refilled for every block, so a short last block cannot carry bytes from the one before.
    block.assign(kRamBlockBytes, 0xFF);
    std::copy(image + flash, image + flash + std::min(kRamBlockBytes, length - flash),
              block.begin());
    // The checksum goes into the copy in block; the caller's image stays unchanged.
    if (flash == 0) placeVectorChecksum(block.data(), family);

    std::string progress;
    // 29 pairs of "W address 36" and a data line, at ramBuffer plus the line's offset (0, 36, …,
    // 1008).
    for (size_t line = 0; line < kRamBlockBytes; line += kLpcLineBytes) {
      // Checked before every line, so a cancel takes effect within one 36-byte write.
      if (cancelled(cancel_)) {
        say_("canceled");
        return false;
      }
      // The progress text is kept so that a failure line can extend it.
      progress = say_.progress(flash + line, whole, "...");
      if (!command(
              format("W %u %u\r\n", family.ramBuffer + unsigned(line), unsigned(kLpcLineBytes)),
              "0") ||
          !command(lpcDataLine(block.data() + line), "OK")) {
        say_(progress + "failed");
        return false;
      }
    }
    // The block's sector, e.g. flash 5120 gives sector 1; four blocks share each sector, and each
    // block unlocks and prepares it again before its copy.
    const unsigned sector = unsigned(flash / kSectorBytes);
    if (!unlock() || !command(format("P %u %u\r\n", sector, sector), "0") ||
        !command(format("C %u %u %u\r\n", unsigned(flash), family.ramBuffer, unsigned(kBlockBytes)),
                 "0")) {
      say_(progress + "failed");
      return false;
    }
  }
  return true;
}

bool LpcSession::run(const uint8_t *image, size_t length) {
  say_("download_lpc_isp...");
  say_("handshake...");
  // Each step gets 500 ms per try and three tries; the line sent is also said as a message.
  for (const SyncStep &step : kSyncSteps) {
    say_(step.command);
    if (!command(step.command, step.answer, kSyncTimeoutMs)) {
      say_("handshake error");
      return false;
    }
  }

  say_("getpid...");
  // A part identifier of 0 or one missing from the table gives no family.
  const LpcFamily *family = findLpcFamily(readPartId());
  if (family == nullptr) {
    say_("getpid failed");
    return false;
  }
  const unsigned lastSector = unsigned(family->lastSector);

  say_("U...");
  if (!unlock()) {
    say_("U failed");
    return false;
  }
  say_("P...");
  // Prepare and then erase the same sector range, 0 to lastSector.
  if (!command(format("P %u %u\r\n", 0u, lastSector), "0")) {
    say_("P failed");
    return false;
  }
  say_("E...");
  if (!command(format("E %u %u\r\n", 0u, lastSector), "0")) {
    say_("E failed");
    return false;
  }
  // writeBlocks has already said its failure line.
  if (!writeBlocks(image, length, *family)) return false;
  say_("U...");
  if (!unlock()) {
    say_("U failed");
    return false;
  }
  // The chip jumps at once: no answer is awaited.
  port_.write(format("G %u %c\r\n", family->startAddress, int(family->startMode)),
              kStartWriteTimeoutMs);
  say_("download_lpc_isp finished");
  return true;
}

}  // namespace

// For 36 bytes: 'D', their 48 uuencoded characters and CRLF, then their decimal sum (at most 36 ×
// 255 = 9180) and CRLF.
std::string lpcDataLine(const uint8_t *bytes) {
  unsigned sum = 0;
  for (size_t i = 0; i < kLpcLineBytes; ++i) sum += bytes[i];
  return kLineLength + uuencode(bytes, kLpcLineBytes) + "\r\n" + std::to_string(sum) + "\r\n";
}

bool downloadLpc(MV_HANDLE handle, const uint8_t *image, size_t length, CancelFlag cancel,
                 MessageCallback progress, const void *context, StepCallback step) {
  // A new session per download; run is called once.
  return LpcSession(handle, cancel, Messages(progress, context, step)).run(image, length);
}

}  // namespace isp
