/*
 * Emulates the N32G020 boot loader and, when configured, the application firmware that runs before
 * it. In application mode, on_bytes feeds the packet parser, which hands packets to on_packet. In
 * boot mode, it collects a five-byte header, plus data for writes, in command_. command() traces
 * each command, lets run() pick a status and answers with any reply bytes followed by the status,
 * high byte first. enter() switches mode and line rate and clears both parsers. write() keeps
 * page_open_, page_ and next_ across calls, so plain pieces must follow an addressed one.
 */
#include "isp/isp_n32g020.h"

#include <algorithm>
#include <cstring>

namespace mvsim {

namespace {

constexpr uint32_t kDefaultRate = 115200;
constexpr uint32_t kApplicationRate = 9600;
constexpr uint32_t kFlashBase = 0x10000;
constexpr size_t kFlashSize = 256 * 1024;
constexpr uint32_t kPageSize = 512;
constexpr size_t kPieceSize = 128;
constexpr size_t kCommandHeader = 5;

// Instructions (byte 1) and the parameters (bytes 0, 2 and 3) they take.
constexpr uint8_t kWriteData = 0x10;
constexpr uint8_t kDownloadFlag = 0x12;
constexpr uint8_t kQueryVersion = 0x13;
constexpr uint8_t kReset = 0x1D;
// These are write lengths: a plain piece is 128 data bytes, and an addressed piece adds a 4-byte
// big-endian address in front, making 132.
constexpr uint8_t kPlainPiece = kPieceSize;
constexpr uint8_t kAddressedPiece = kPieceSize + 4;
constexpr uint8_t kVersion[] = {0x01, 0x00, 0x02, 0x20};

// Status words.
constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kNotInOrder = 0x6985;
constexpr uint16_t kBadData = 0x6A80;
constexpr uint16_t kNoRoom = 0x6A84;
constexpr uint16_t kBadParameters = 0x6A86;
constexpr uint16_t kUnknownInstruction = 0x6D00;

// The application firmware's packets.
constexpr uint16_t kCommunicationTest = 0x0020;
constexpr uint16_t kJumpToBoot = 0x0062;
constexpr char kJumpText[] = "Jump to Nation boot";
constexpr char kApplicationText[] = "N32G020 APP";
constexpr uint8_t kHead = 0xFF;
constexpr uint8_t kReplyHead = 0xFE;

bool header_is(const Bytes &header, uint8_t cla, uint8_t p1, uint8_t p2, uint8_t length) {
  return header[0] == cla && header[2] == p1 && header[3] == p2 && header[4] == length;
}

}  // namespace

// With application firmware the line starts at 9600; otherwise it starts at the configured rate,
// or 115200 when that is 0. boot_rate_ keeps the latter for later entries into the boot loader.
N32g020Chip::N32g020Chip(const ChipConfig &config)
    : IspChip(config, kFlashBase, kFlashSize,
              config.n32g020_application ? kApplicationRate
                                         : (config.baud != 0 ? config.baud : kDefaultRate)),
      boot_rate_(config.baud != 0 ? config.baud : kDefaultRate),
      packets_(*this) {
  state_.in_boot_loader = !config.n32g020_application;
}

void N32g020Chip::enter(bool boot_loader) {
  state_.in_boot_loader = boot_loader;
  set_line_rate(boot_loader ? boot_rate_ : kApplicationRate);
  packets_.reset();
  command_.clear();
}

void N32g020Chip::on_bytes(const uint8_t *data, size_t size, Clock::time_point now) {
  // A pause discards a half-collected command or packet, so the next byte starts a new one.
  const bool pause = paused(now);
  if (!state_.in_boot_loader) {
    if (pause) packets_.reset();
    packets_.feed(data, size);
    return;
  }
  if (pause) command_.clear();
  // The loop stops when a reset hands control to the application, and the rest of that chunk is
  // not parsed as commands.
  for (size_t i = 0; i < size && state_.in_boot_loader; ++i) {
    command_.push_back(data[i]);
    if (command_.size() < kCommandHeader) continue;
    // Only writes carry data, and header[4] is their length; any other instruction is complete
    // after five bytes.
    const size_t data_size = command_[1] == kWriteData ? command_[4] : 0;
    if (command_.size() == kCommandHeader + data_size) command();
  }
}

void N32g020Chip::on_packet(const Packet &packet) {
  if (!state_.in_boot_loader && begin_request("packet " + std::to_string(packet.command))) {
    const std::string text(packet.data.begin(), packet.data.end());
    if (refusing()) return;  // the firmware lets it pass
    if (packet.command == kCommunicationTest) {
      Packet reply;
      reply.head = packet.head == kHead ? kReplyHead : packet.head;
      reply.command = kCommunicationTest;
      reply.data.assign(kApplicationText, kApplicationText + std::strlen(kApplicationText));
      answer(encode_packet(reply));
    } else if (packet.command == kJumpToBoot && text == kJumpText) {
      enter(true);
    }
  }
}

void N32g020Chip::command() {
  Bytes header(command_.begin(), command_.begin() + kCommandHeader);
  Bytes data(command_.begin() + kCommandHeader, command_.end());
  command_.clear();
  std::string trace;
  switch (header[1]) {
    case kQueryVersion: trace = "version"; break;
    case kWriteData: trace = header[4] == kAddressedPiece ? "write at" : "write"; break;
    case kDownloadFlag: trace = "flag"; break;
    case kReset: trace = "reset"; break;
    default: trace = "instruction " + std::to_string(header[1]); break;
  }
  if (!begin_request(trace)) return;
  Bytes reply;
  // A refusal still uses the normal layout. For example, a version query answers its four version
  // bytes and then 90 00, while a write answers only its two status bytes.
  const uint16_t status = refusing() ? uint16_t(refuse_code(kBadData)) : run(header, data, reply);
  reply.push_back(uint8_t(status >> 8));
  reply.push_back(uint8_t(status));
  answer(reply);
  // A board's application firmware runs again after a completed download.
  if (header[1] == kReset && status == kOk && state_.started && config_.n32g020_application)
    enter(false);
}

uint16_t N32g020Chip::run(const Bytes &header, const Bytes &data, Bytes &reply) {
  switch (header[1]) {
    case kQueryVersion:
      // header_is checks bytes 0, 2, 3 and the length; the switch has already matched byte 1.
      if (!header_is(header, 0x30, 0x02, 0x00, sizeof kVersion)) return kBadParameters;
      reply.assign(kVersion, kVersion + sizeof kVersion);
      return kOk;
    case kWriteData:
      if (header[0] != 0x00 || header[2] != 0x02 || header[3] != 0x00) return kBadParameters;
      if (header[4] != kPlainPiece && header[4] != kAddressedPiece) return kWrongLength;
      return write(data, header[4] == kAddressedPiece);
    case kDownloadFlag:
      if (!header_is(header, 0x30, 0x00, 0x00, 0)) return kBadParameters;
      download_flag_ = true;
      return kOk;
    case kReset:
      if (!header_is(header, 0x00, 0x01, 0x00, 0)) return kBadParameters;
      // The new code runs once the flag says a download completed.
      state_.started = download_flag_;
      // Every valid reset consumes the flag, so a second reset without a new flag leaves started
      // false.
      download_flag_ = false;
      return kOk;
    default: return kUnknownInstruction;
  }
}

uint16_t N32g020Chip::write(const Bytes &data, bool with_address) {
  const uint8_t *piece = data.data();
  if (with_address) {
    const uint32_t address =
        uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    // Pages must be 512-byte aligned and at or above 0x10000. The 64-bit sum keeps an address near
    // 2^32 from wrapping past the room check. With 256 KiB of flash, the last page that fits is
    // 0x4FE00.
    if (address % kPageSize != 0 || address < kFlashBase) return kBadData;
    if (uint64_t(address) + kPageSize > kFlashBase + flash().size()) return kNoRoom;
    page_open_ = true;
    page_ = address;
    next_ = address;
    // Opening a page erases it.
    std::fill_n(flash().begin() + (address - kFlashBase), kPageSize, 0xFF);
    piece += 4;
  } else if (!page_open_ || next_ + kPieceSize > page_ + kPageSize) {
    return kNotInOrder;
  }
  std::copy(piece, piece + kPieceSize, flash().begin() + (next_ - kFlashBase));
  next_ += kPieceSize;
  return kOk;
}

}  // namespace mvsim
