/*
 * Simulates an LPC serial boot loader, a line-based text protocol. on_bytes() handles auto-baud
 * '?' characters and gathers lines, and on_line() acts on each line by phase: Autobaud, SyncWord,
 * Crystal, then Command. In Command, command() looks the line up in the command table and runs its
 * handler, which returns a code and may add text. W and R switch to DataIn or DataOut, where data
 * travels as uuencoded lines in blocks closed by a decimal byte sum and an OK or RESEND. The part
 * id sets flash, sectors and RAM, all reached through map().
 */
#include "isp/isp_lpc.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace mvsim {

namespace {

// Return codes of the ISP commands.
enum Code {
  kSuccess = 0,
  kInvalidCommand = 1,
  kSrcAddrError = 2,
  kDstAddrError = 3,
  kSrcAddrNotMapped = 4,
  kDstAddrNotMapped = 5,
  kCountError = 6,
  kInvalidSector = 7,
  kSectorNotPrepared = 9,
  kCompareError = 10,
  kParamError = 12,
  kAddrError = 13,
  kAddrNotMapped = 14,
  kCmdLocked = 15,
  kInvalidCode = 16,
};

constexpr char kEnd[] = "\r\n";
constexpr char kSynchronized[] = "Synchronized";
constexpr uint32_t kUnlockCode = 23130;
// The boot loader keeps its own variables at the bottom of RAM.
constexpr uint32_t kIspRam = 0x200;
// Uuencoded data: 45 bytes a line at most, a sum every 20 lines.
constexpr size_t kLineBytes = 45;
// Blocks therefore hold at most 45 × 20 = 900 bytes.
constexpr size_t kLinesPerSum = 20;
// Longer lines are cut to this length; the newline still ends them.
constexpr size_t kMaxLine = 256;
constexpr uint32_t kCopySizes[] = {256, 512, 1024, 4096};
// What "K" answers: the boot code's minor, then major version.
constexpr char kBootVersion[] = "2\r\n4\r\n";

// Sectors in runs of one size; a run of count 0 goes to the end of flash.
struct SectorRun {
  uint32_t count;
  uint32_t size;
};
// Example: 512 KiB with kLpc17xx gives 16 sectors of 4 KiB, then (512 − 64) / 32 = 14 sectors of
// 32 KiB, 30 in all.
constexpr SectorRun kLpc17xx[] = {{16, 4096}, {0, 32768}};
constexpr SectorRun kUniform4K[] = {{0, 4096}};
constexpr SectorRun kLpc23xx[] = {{8, 4096}, {14, 32768}, {0, 4096}};

struct Part {
  uint32_t id;
  const SectorRun *runs;
  size_t run_count;
  uint32_t flash_kib;
  uint32_t ram_start;
  uint32_t ram_kib;
  bool arm7;
};

constexpr Part kParts[] = {
    {0x25013F37, kLpc17xx, std::size(kLpc17xx), 512, 0x10000000, 32,
     false},                                                                 // LPC1758, the default
    {0x25001121, kLpc17xx, std::size(kLpc17xx), 64, 0x10000000, 16, false},  // LPC1752
    {0x0444102B, kUniform4K, std::size(kUniform4K), 32, 0x10000000, 8, false},  // LPC1114/301
    {0x0004FF11, kUniform4K, std::size(kUniform4K), 32, 0x40000000, 8, true},   // LPC2103
    {0x1600F925, kLpc23xx, std::size(kLpc23xx), 504, 0x40000000, 32, true},     // LPC2368
};

const Part &part_of(uint32_t id) {
  for (const Part &part : kParts)
    if (part.id == id) return part;
  return kParts[0];
}

std::vector<uint32_t> sector_starts(const Part &part, uint32_t flash_size) {
  std::vector<uint32_t> starts;
  uint32_t at = 0;
  for (size_t r = 0; r < part.run_count; ++r) {
    const SectorRun &run = part.runs[r];
    for (uint32_t n = 0; (run.count == 0 || n < run.count) && at < flash_size; ++n) {
      starts.push_back(at);
      at += run.size;
    }
  }
  return starts;
}

// Accepts only plain decimal digits, at most ten, with no sign or spaces; a ten-digit value above
// UINT32_MAX is rejected.
bool number(const std::string &text, uint32_t &value) {
  if (text.empty() || text.size() > 10 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (v > UINT32_MAX) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Splits on spaces alone: runs of spaces give no empty words, and other whitespace stays inside a
// word.
std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = std::min(text.find(' ', start), text.size());
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

// Both ' ' and '`' decode to zero, since '`' − ' ' is 64 and the mask drops it.
uint8_t sextet(char c) { return uint8_t((c - ' ') & 0x3F); }
char character(unsigned value) { return value == 0 ? '`' : char(' ' + value); }

// Example: 4 bytes give the length character '$' and two groups of four characters; the short last
// group is padded with zero bytes.
std::string uuencode_line(const uint8_t *data, size_t size) {
  std::string line(1, character(unsigned(size)));
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t group = uint32_t(data[i]) << 16 | uint32_t(i + 1 < size ? data[i + 1] : 0) << 8 |
                           uint32_t(i + 2 < size ? data[i + 2] : 0);
    for (int shift = 18; shift >= 0; shift -= 6) line += character((group >> shift) & 0x3F);
  }
  return line + kEnd;
}

uint32_t sum_of(const Bytes &bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return sum;
}

std::string code_line(uint32_t code) { return std::to_string(code) + kEnd; }

}  // namespace

LpcChip::Memory LpcChip::memory_of(uint32_t part_id) {
  const Part &part = part_of(part_id);
  const uint32_t flash_size = part.flash_kib * 1024;
  return Memory{flash_size, part.ram_start, part.ram_kib * 1024, sector_starts(part, flash_size)};
}

// Flash sits at address 0, and a line rate of 0 means the chip takes any rate until the first '?'.
LpcChip::LpcChip(const ChipConfig &config)
    : IspChip(config, 0, memory_of(config.lpc_part_id).flash_size, 0),
      memory_(memory_of(config.lpc_part_id)),
      arm7_(part_of(config.lpc_part_id).arm7),
      ram_(memory_.ram_size, 0),
      prepared_(memory_.sector_starts.size(), false) {}

const std::vector<LpcChip::CommandRow> &LpcChip::commands() {
  // Each row holds the one-letter name, the argument count, whether the command needs an unlock
  // first, and the handler. Only E, C and G are locked.
  static const std::vector<CommandRow> table = {
      {'U', 1, false, &LpcChip::unlock},    {'A', 1, false, &LpcChip::echo_switch},
      {'J', 0, false, &LpcChip::part_id},   {'K', 0, false, &LpcChip::boot_version},
      {'P', 2, false, &LpcChip::prepare},   {'E', 2, true, &LpcChip::erase},
      {'W', 2, false, &LpcChip::write_ram}, {'C', 3, true, &LpcChip::copy},
      {'M', 3, false, &LpcChip::compare},   {'R', 2, false, &LpcChip::read_memory},
      {'G', 2, true, &LpcChip::go},
  };
  return table;
}

void LpcChip::on_bytes(const uint8_t *data, size_t size, Clock::time_point) {
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    // Auto-baud: a "?" sets the rate, and again while the answer may have
    // been missed.
    if (phase_ == Phase::Autobaud || (phase_ == Phase::SyncWord && line_.empty() && c == '?')) {
      // Before sync, any byte other than '?' is dropped; in SyncWord, a '?' counts only at the
      // start of a line.
      if (c == '?') synchronise();
      continue;
    }
    if (line_.size() < kMaxLine) line_ += c;
    if (c == '\n') {
      std::string raw;
      raw.swap(line_);
      on_line(raw);
    }
  }
}

void LpcChip::synchronise() {
  // The '?' is a request like any other, so the faults can hit it, and a silent chip ignores it.
  if (!begin_request("?")) return;
  // The chip now listens only at the host's current rate; bytes at any other rate reach it as
  // noise.
  set_line_rate(host_line().baud);
  phase_ = Phase::SyncWord;
  reply(refusing() ? code_line(refuse_code(kInvalidCommand)) : std::string(kSynchronized) + kEnd);
}

void LpcChip::on_line(const std::string &raw) {
  std::string text = raw;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  switch (phase_) {
    case Phase::Autobaud: return;
    case Phase::SyncWord:
    case Phase::Crystal:
      if (!begin_request(text)) return;
      echo(raw);
      if (refusing()) {
        reply(code_line(refuse_code(kInvalidCommand)));
      } else if (phase_ == Phase::SyncWord && text != kSynchronized) {
        phase_ = Phase::Autobaud;  // no answer: the host starts over
      } else {
        // The frequency is taken as it comes: the parts ignore it.
        phase_ = phase_ == Phase::SyncWord ? Phase::Crystal : Phase::Command;
        reply(std::string("OK") + kEnd);
      }
      return;
    case Phase::Command:
      // Empty lines are ignored and are not counted as requests.
      if (text.empty()) return;
      if (!begin_request(text)) return;
      echo(raw);
      command(text);
      return;
    case Phase::DataIn:
      // Only the checksum line of a block counts as a request, so the faults land on checksum
      // lines; data lines are not counted.
      if (!sum_due_) {
        echo(raw);
        data_line(text);
      } else if (begin_request(std::string())) {
        echo(raw);
        sum_line(text);
      }
      return;
    case Phase::DataOut: read_reply(text); return;
  }
}

void LpcChip::command(const std::string &text) {
  // A refusal comes before parsing. After it, an unknown command, a wrong argument count and a
  // lock are checked in that order, giving codes 1, 12 and 15.
  if (refusing()) {
    reply(code_line(refuse_code(kInvalidCommand)));
    return;
  }
  const Arguments args = words(text);
  if (args.empty()) {
    reply(code_line(kInvalidCommand));
    return;
  }
  const auto row = std::find_if(commands().begin(), commands().end(), [&](const CommandRow &r) {
    return args[0].size() == 1 && args[0][0] == r.name;
  });
  if (row == commands().end()) {
    reply(code_line(kInvalidCommand));
    return;
  }
  if (args.size() != row->arguments + 1) {
    reply(code_line(kParamError));
    return;
  }
  if (row->locked && !unlocked_) {
    reply(code_line(kCmdLocked));
    return;
  }
  std::string more;
  // Handlers get the arguments without the name; any text they put in more follows the code line.
  const int code = (this->*row->run)(Arguments(args.begin() + 1, args.end()), more);
  reply(code_line(uint32_t(code)) + more);
  // A successful R sends its first block right after the code. A count of 0 has already returned
  // to Command, so nothing follows it.
  if (code == kSuccess && phase_ == Phase::DataOut) send_read_block();
}

void LpcChip::data_line(const std::string &text) {
  // A length character, then four characters for every three bytes.
  const size_t count = text.empty() ? 0 : sextet(text[0]);
  // A line of count c needs 1 + ceil(c/3)·4 characters, so 45 bytes need 61. A bad line spoils the
  // block but is still counted, so the checksum comes where the host expects it and is answered
  // RESEND.
  if (text.empty() || count > kLineBytes || text.size() < 1 + (count + 2) / 3 * 4) {
    block_bad_ = true;
  } else {
    for (size_t i = 0; i < count; i += 3) {
      const char *group = text.data() + 1 + i / 3 * 4;
      const uint32_t bits = uint32_t(sextet(group[0])) << 18 | uint32_t(sextet(group[1])) << 12 |
                            uint32_t(sextet(group[2])) << 6 | sextet(group[3]);
      for (size_t k = 0; k < 3 && i + k < count; ++k)
        block_.push_back(uint8_t(bits >> (16 - 8 * k)));
    }
  }
  // Bytes past the end of the transfer are dropped.
  if (block_.size() > data_left_) block_.resize(data_left_);
  ++block_lines_;
  // Example: a W of 100 bytes sent as lines of 45, 45 and 10 makes the sum due after the third
  // line.
  sum_due_ = block_lines_ == kLinesPerSum || block_.size() == data_left_;
}

void LpcChip::sum_line(const std::string &text) {
  uint32_t sum = 0;
  uint8_t *to = map(data_address_, uint32_t(block_.size()));
  // On any failure, the block is thrown away and the address stays put, so after RESEND the host
  // sends the same block again.
  const bool good =
      !refusing() && !block_bad_ && to != nullptr && number(text, sum) && sum == sum_of(block_);
  if (good) {
    std::copy(block_.begin(), block_.end(), to);
    data_address_ += uint32_t(block_.size());
    data_left_ -= uint32_t(block_.size());
  }
  block_.clear();
  block_lines_ = 0;
  block_bad_ = false;
  sum_due_ = false;
  if (good && data_left_ == 0) phase_ = Phase::Command;
  reply(std::string(good ? "OK" : "RESEND") + kEnd);
}

void LpcChip::send_read_block() {
  // Example: an R of 1000 bytes sends a 900-byte block of 20 lines, then, after OK, a block of 100
  // bytes. memory_range mapped the whole range, so each block lies inside it.
  const uint32_t size = std::min<uint32_t>(data_left_, kLineBytes * kLinesPerSum);
  const uint8_t *from = map(data_address_, size);
  block_.assign(from, from + size);
  std::string lines;
  for (size_t at = 0; at < size; at += kLineBytes)
    lines += uuencode_line(block_.data() + at, std::min<size_t>(kLineBytes, size - at));
  lines += code_line(sum_of(block_));
  // Data goes out through send(), not answer(), so the stray and garble faults never touch it.
  send(Bytes(lines.begin(), lines.end()));
}

void LpcChip::read_reply(const std::string &text) {
  // OK moves to the next block and RESEND sends the same one again; any other text is ignored
  // without a reply.
  if (text == "OK") {
    data_address_ += uint32_t(block_.size());
    data_left_ -= uint32_t(block_.size());
    if (data_left_ == 0) {
      phase_ = Phase::Command;
      return;
    }
  } else if (text != "RESEND") {
    return;
  }
  send_read_block();
}

void LpcChip::echo(const std::string &raw) {
  if (echo_) send(Bytes(raw.begin(), raw.end()));
}

void LpcChip::reply(const std::string &text) { answer(Bytes(text.begin(), text.end())); }

int LpcChip::unlock(const Arguments &args, std::string &) {
  uint32_t code = 0;
  // A code that does not parse gives 12 and a wrong one gives 16; the unlock lasts until G.
  if (!number(args[0], code)) return kParamError;
  if (code != kUnlockCode) return kInvalidCode;
  unlocked_ = true;
  return kSuccess;
}

int LpcChip::echo_switch(const Arguments &args, std::string &) {
  if (args[0] != "0" && args[0] != "1") return kParamError;
  echo_ = args[0] == "1";
  return kSuccess;
}

int LpcChip::part_id(const Arguments &, std::string &more) {
  more = std::to_string(config_.lpc_part_id) + kEnd;
  return kSuccess;
}

int LpcChip::boot_version(const Arguments &, std::string &more) {
  more = kBootVersion;
  return kSuccess;
}

bool LpcChip::valid_sectors(const Arguments &args, uint32_t &first, uint32_t &last) const {
  return number(args[0], first) && number(args[1], last) && first <= last &&
         last < memory_.sector_starts.size();
}

uint32_t LpcChip::sector_of(uint32_t address) const {
  // upper_bound finds the first sector that starts after address, so the one before it holds
  // address. Example for kLpc17xx: 69632 lies between the starts 65536 and 98304, so the result is
  // 16.
  const auto next =
      std::upper_bound(memory_.sector_starts.begin(), memory_.sector_starts.end(), address);
  return uint32_t(next - memory_.sector_starts.begin()) - 1;
}

int LpcChip::prepare(const Arguments &args, std::string &) {
  uint32_t first = 0, last = 0;
  if (!valid_sectors(args, first, last)) return kInvalidSector;
  std::fill(prepared_.begin() + first, prepared_.begin() + last + 1, true);
  return kSuccess;
}

int LpcChip::erase(const Arguments &args, std::string &) {
  uint32_t first = 0, last = 0;
  if (!valid_sectors(args, first, last)) return kInvalidSector;
  if (!std::all_of(prepared_.begin() + first, prepared_.begin() + last + 1,
                   [](bool p) { return p; }))
    return kSectorNotPrepared;
  // The range ends at the next sector's start, or at the end of flash for the last sector.
  const uint32_t end = last + 1 < memory_.sector_starts.size() ? memory_.sector_starts[last + 1]
                                                               : memory_.flash_size;
  std::fill(flash().begin() + memory_.sector_starts[first], flash().begin() + end, 0xFF);
  // An erase or a copy protects the sectors again.
  prepared_.assign(prepared_.size(), false);
  return kSuccess;
}

int LpcChip::memory_range(const Arguments &args, uint32_t lowest, uint32_t &address,
                          uint32_t &count) {
  // Checks run in order: parse (12), address alignment (13), count alignment (6), then range (14).
  if (!number(args[0], address) || !number(args[1], count)) return kParamError;
  if (address % 4 != 0) return kAddrError;
  if (count % 4 != 0) return kCountError;
  // For W, lowest is ram_start + 0x200. In every listed part RAM starts above flash, so W reaches
  // only the RAM past the boot loader's area.
  if (address < lowest || map(address, count) == nullptr) return kAddrNotMapped;
  return kSuccess;
}

void LpcChip::start_data(Phase phase, uint32_t address, uint32_t count) {
  phase_ = count == 0 ? Phase::Command : phase;
  data_address_ = address;
  data_left_ = count;
  block_.clear();
  block_lines_ = 0;
  block_bad_ = false;
  sum_due_ = false;
}

int LpcChip::write_ram(const Arguments &args, std::string &) {
  uint32_t address = 0, count = 0;
  const int code = memory_range(args, memory_.ram_start + kIspRam, address, count);
  if (code == kSuccess) start_data(Phase::DataIn, address, count);
  return code;
}

int LpcChip::copy(const Arguments &args, std::string &) {
  uint32_t to = 0, from = 0, count = 0;
  // The destination must be 256-aligned flash, the source word-aligned, and the count one of
  // kCopySizes; a source below ram_start, such as flash, gives code 5.
  if (!number(args[0], to) || !number(args[1], from) || !number(args[2], count)) return kParamError;
  if (to % 256 != 0) return kDstAddrError;
  if (from % 4 != 0) return kSrcAddrError;
  if (std::find(std::begin(kCopySizes), std::end(kCopySizes), count) == std::end(kCopySizes))
    return kCountError;
  if (uint64_t(to) + count > memory_.flash_size) return kDstAddrNotMapped;
  const uint8_t *source = map(from, count);
  if (source == nullptr || from < memory_.ram_start) return kSrcAddrNotMapped;
  // Example: a copy to 4096 with count 4096 on kLpc17xx needs only sector 1 prepared.
  for (uint32_t s = sector_of(to); s <= sector_of(to + count - 1); ++s)
    if (!prepared_[s]) return kSectorNotPrepared;
  // Programming only clears bits: a copy onto unerased flash keeps the old ones.
  for (uint32_t i = 0; i < count; ++i) flash()[to + i] &= source[i];
  prepared_.assign(prepared_.size(), false);
  return kSuccess;
}

int LpcChip::compare(const Arguments &args, std::string &more) {
  uint32_t a = 0, b = 0, count = 0;
  if (!number(args[0], a) || !number(args[1], b) || !number(args[2], count)) return kParamError;
  if (a % 4 != 0) return kDstAddrError;
  if (b % 4 != 0) return kSrcAddrError;
  if (count % 4 != 0) return kCountError;
  const uint8_t *first = map(a, count);
  const uint8_t *second = map(b, count);
  if (first == nullptr) return kDstAddrNotMapped;
  if (second == nullptr) return kSrcAddrNotMapped;
  // On a mismatch, the offset of the first differing byte follows code 10, in decimal.
  const auto differ = std::mismatch(first, first + count, second);
  if (differ.first == first + count) return kSuccess;
  more = std::to_string(differ.first - first) + kEnd;
  return kCompareError;
}

int LpcChip::read_memory(const Arguments &args, std::string &) {
  uint32_t address = 0, count = 0;
  const int code = memory_range(args, 0, address, count);
  if (code == kSuccess) start_data(Phase::DataOut, address, count);
  return code;
}

int LpcChip::go(const Arguments &args, std::string &) {
  uint32_t address = 0;
  const std::string &mode = args[1];
  // T works on any part and A only on the parts marked arm7; any other mode, or an address that
  // does not parse, gives 12.
  if (!number(args[0], address) || (mode != "T" && (mode != "A" || !arm7_))) return kParamError;
  if (address % (mode == "A" ? 4 : 2) != 0) return kAddrError;
  // The code starts when its first eight vector words sum to zero.
  uint32_t sum = 0;
  for (size_t word = 0; word < 8; ++word) {
    uint32_t value = 0;
    // Words are read little-endian from flash bytes 0 to 31, and the sum wraps at 2^32.
    for (size_t i = 0; i < 4; ++i) value |= uint32_t(flash()[word * 4 + i]) << (8 * i);
    sum += value;
  }
  // The start is recorded whether or not the vectors are valid.
  state_.started = true;
  state_.start_address = address;
  state_.start_mode = mode[0];
  state_.valid_code = sum == 0;
  // The board holds the boot pin: its next reset, which a "?" stands for,
  // comes back to the boot loader.
  phase_ = Phase::Autobaud;
  unlocked_ = false;
  echo_ = true;
  prepared_.assign(prepared_.size(), false);
  set_line_rate(0);
  return kSuccess;
}

uint8_t *LpcChip::map(uint32_t address, uint32_t count) {
  const uint64_t end = uint64_t(address) + count;
  // Flash is tried first; a range that runs from flash into RAM, or past the end of either, is not
  // mapped.
  if (end <= memory_.flash_size) return flash().data() + address;
  if (address >= memory_.ram_start && end <= uint64_t(memory_.ram_start) + memory_.ram_size)
    return ram_.data() + (address - memory_.ram_start);
  return nullptr;
}

}  // namespace mvsim
