/*
 * Splits a byte stream into update packets, commands and plain data for a Handler. A byte that may
 * start a command is collected in pending_ until command_length gives the whole length, then
 * dispatched. When the bytes turn out to be no command, only the first goes out as data and the
 * rest is read again.
 */
#include "printer_command_reader.h"

#include <limits>

namespace mvsim {

namespace {

// Length rules: the whole command's length once the bytes so far tell it.
constexpr size_t kNeedMore = 0;
// Returned when the collected bytes cannot begin any known command.
constexpr size_t kNotACommand = std::numeric_limits<size_t>::max();

constexpr uint8_t kDle = 0x10, kEsc = 0x1B, kGs = 0x1D, kUs = 0x1F;

// ESC (, GS ( and US ( commands: three bytes, a 16-bit length pL pH, then
// that many parameter bytes.
size_t prefixed_length(const Bytes &p) { return p.size() < 5 ? kNeedMore : 5 + (p[3] | p[4] << 8); }

// Byte 10 must equal the XOR of bytes 0 to 9; the body length is little-endian at bytes 8 and 9.
size_t update_packet_length(const Bytes &p) {
  if (p.size() < kHeaderSize) return kNeedMore;
  uint8_t check = 0;
  for (size_t i = 0; i < 10; ++i) check ^= p[i];
  return check == p[10] ? kHeaderSize + (p[8] | p[9] << 8) : kNotACommand;
}

// pending_ is never empty here, since feed_byte pushes a byte first.
size_t command_length(const Bytes &p) {
  if (p[0] == kPacketStart) return update_packet_length(p);
  if (p.size() < 2) return kNeedMore;
  switch (p[0]) {
    case kDle:
      if (p[1] == 0x04) return 3;
      if (p[1] != 0x05) return kNotACommand;
      if (p.size() < 3) return kNeedMore;
      // DLE ENQ FF takes five bytes, any other DLE ENQ three.
      return p[2] == 0xFF ? 5 : 3;
    case kEsc:
      if (p[1] == 0x40) return 2;  // ESC @, initialise
      return p[1] == 0x28 ? prefixed_length(p) : kNotACommand;
    case kGs: return p[1] == 0x28 ? prefixed_length(p) : kNotACommand;
    case kUs:
      if (p[1] == 0x28) return prefixed_length(p);
      if (p[1] != 0x53) return kNotACommand;
      // The hardware settings packet: its value count at byte 10, then the
      // values and their check byte.
      return p.size() < 11 ? kNeedMore : 11 + p[10] + 1;
    default: return kNotACommand;
  }
}

bool may_start_command(uint8_t byte) {
  return byte == kPacketStart || byte == kDle || byte == kEsc || byte == kGs || byte == kUs;
}

CommandKind kind_of(const Bytes &c) {
  if (c[0] == kDle) {
    if (c[1] == 0x04) return CommandKind::kRealTimeStatus;
    // Only DLE EOT and DLE ENQ get here, and both are at least three bytes, so c[2] exists.
    if (c[2] == 0xFF) return CommandKind::kClearBuffer;
    if (c[2] == 0x01) return CommandKind::kClearError;
  }
  if (c.size() == 11 && c[0] == kGs && c[2] == 0x48 && c[5] == 0x30 && c[6] == 0x30)
    return CommandKind::kPrintResult;
  if (c.size() == 15 && c[0] == kUs && c[1] == 0x28 && c[2] == 0x63) return CommandKind::kChallenge;
  return CommandKind::kOther;
}

}  // namespace

CommandReader::CommandReader(Handler &handler) : handler_(handler) {}

void CommandReader::feed(const uint8_t *data, size_t size) {
  for (size_t i = 0; i < size; ++i) feed_byte(data[i]);
}

void CommandReader::feed_byte(uint8_t byte) {
  if (pending_.empty() && !may_start_command(byte)) {
    handler_.on_data(byte);
    return;
  }
  pending_.push_back(byte);
  const size_t length = command_length(pending_);
  if (length == kNotACommand)
    pending_is_data();
  else if (length != kNeedMore && pending_.size() == length)
    dispatch();
}

// Reading the rest again lets a later start byte in it begin a new command.
void CommandReader::pending_is_data() {
  const Bytes rest(pending_.begin() + 1, pending_.end());
  handler_.on_data(pending_.front());
  pending_.clear();
  feed(rest.data(), rest.size());
}

// pending_ is moved out and cleared before the handler runs, so the handler may feed more bytes.
void CommandReader::dispatch() {
  const Bytes command = std::move(pending_);
  pending_.clear();
  if (command[0] == kPacketStart)
    handler_.on_update_packet(command);
  else
    handler_.on_command(kind_of(command), command);
}

}  // namespace mvsim
