/*
 * Splits a printer byte stream into commands, update packets and data, one byte at a time.
 * pending_ holds a command being matched, known_ the form whose length is already known, and skip_
 * the bytes of an oversized command still to discard. A byte that cannot start a command goes to
 * on_data. A 03 start is checked as an update packet header, and other starts are matched against
 * the command table. An unknown prefix is reported and dropped.
 */
#include "printer/printer_command_reader.h"

#include "update/packet.h"

namespace mvsim {

namespace {

// Marks a failed header check.
constexpr size_t kNotACommand = static_cast<size_t>(-1);

size_t update_packet_length(const Bytes &p) {
  if (p.size() < kHeaderSize) return kNeedMore;
  uint8_t check = 0;
  // The XOR of the first ten bytes must equal byte 10. The length is the header plus the
  // little-endian count in bytes 8 and 9, so 10 01 gives kHeaderSize + 272.
  for (size_t i = 0; i < 10; ++i) check ^= p[i];
  return check == p[10] ? kHeaderSize + (p[8] | p[9] << 8) : kNotACommand;
}

}  // namespace

CommandReader::CommandReader(Handler &handler) : handler_(handler) {}

void CommandReader::feed(const uint8_t *data, size_t size) {
  for (size_t i = 0; i < size; ++i) feed_byte(data[i]);
}

void CommandReader::feed_byte(uint8_t byte) {
  if (skip_ != 0) {
    --skip_;
    return;
  }
  if (known_) {
    pending_.push_back(byte);
    // The form's length is taken again after each byte, since it may depend on the bytes read so
    // far.
    if (pending_.size() == known_->length(pending_)) dispatch(known_);
    return;
  }
  if (pending_.empty() && !may_start_command(byte)) {
    handler_.on_data(byte);
    return;
  }
  pending_.push_back(byte);
  if (pending_[0] == kPacketStart) {
    const size_t length = update_packet_length(pending_);
    // On a failed check, the 03 becomes data and the bytes after it are read again.
    if (length == kNotACommand)
      pending_is_data();
    else if (length != kNeedMore && pending_.size() == length)
      dispatch(nullptr);
    return;
  }
  const Match match = match_command(pending_);
  if (match.need_more) return;
  if (!match.form) {
    // pending_ is emptied before the handler runs, so the next byte starts a fresh match.
    const Bytes unknown = std::move(pending_);
    pending_.clear();
    handler_.on_unknown(unknown);
    return;
  }
  const size_t length = match.form->length(pending_);
  if (length == kNeedMore) {
    // A zero-terminated item that never ends is cut off here.
    if (pending_.size() > kMaxCommand) {
      handler_.on_skipped(*match.form, pending_.size());
      pending_.clear();
    }
  } else if (length > kMaxCommand) {
    handler_.on_skipped(*match.form, length);
    skip_ = length - pending_.size();
    pending_.clear();
  } else if (pending_.size() >= length) {
    dispatch(match.form);
  } else {
    known_ = match.form;
  }
}

void CommandReader::pending_is_data() {
  const Bytes rest(pending_.begin() + 1, pending_.end());
  handler_.on_data(pending_.front());
  pending_.clear();
  // Feeding the rest again may itself dispatch commands or find more data.
  feed(rest.data(), rest.size());
}

void CommandReader::dispatch(const CommandForm *form) {
  // The reader's state is reset before the handler sees the command.
  const Bytes command = std::move(pending_);
  pending_.clear();
  known_ = nullptr;
  if (form)
    handler_.on_command(*form, command);
  else
    handler_.on_update_packet(command);
}

}  // namespace mvsim
