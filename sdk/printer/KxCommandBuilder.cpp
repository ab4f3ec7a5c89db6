/*
 * Appends command bytes to one growing buffer, and each method returns the builder for chaining.
 * The count methods check each count against its field's limit through Fits, which records a
 * reason once and spoils the builder. After that, later counts are skipped and Take refuses to
 * hand over the bytes.
 */
#include "printer/KxCommandBuilder.h"

#include <utility>

#include "platform/last_error.h"

namespace morvane {

KxCommandBuilder &KxCommandBuilder::Bytes(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

KxCommandBuilder &KxCommandBuilder::Data(const void *data, size_t count) {
  const auto *p = static_cast<const uint8_t *>(data);
  bytes_.insert(bytes_.end(), p, p + count);
  return *this;
}

KxCommandBuilder &KxCommandBuilder::Zeros(size_t count) {
  bytes_.resize(bytes_.size() + count, 0);
  return *this;
}

// Le16 puts the low byte first, so 0x1234 gives 34 12; Be16 gives 12 34.
KxCommandBuilder &KxCommandBuilder::Le16(int value) { return Bytes({Low(value), High(value)}); }

KxCommandBuilder &KxCommandBuilder::Be16(int value) { return Bytes({High(value), Low(value)}); }

bool KxCommandBuilder::Fits(size_t count, size_t limit) {
  // Only the first overflow records a reason, so the text names the count that spoilt the command.
  if (count > limit && !spoilt_) {
    RecordReason("command data: %zu bytes, its count field holds at most %zu", count, limit);
    spoilt_ = true;
  }
  return !spoilt_;
}

KxCommandBuilder &KxCommandBuilder::Count8(size_t count) {
  if (Fits(count, 0xFF)) Bytes({static_cast<uint8_t>(count)});
  return *this;
}

KxCommandBuilder &KxCommandBuilder::CountLe16(size_t count) {
  if (Fits(count, 0xFFFF)) Le16(static_cast<int>(count));
  return *this;
}

KxCommandBuilder &KxCommandBuilder::CountBe16(size_t count) {
  if (Fits(count, 0xFFFF)) Be16(static_cast<int>(count));
  return *this;
}

KxCommandBuilder &KxCommandBuilder::CountLe32(size_t count) {
  if (Fits(count, 0xFFFFFFFF)) {
    const auto v = static_cast<uint32_t>(count);
    Bytes({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           static_cast<uint8_t>(v >> 24)});
  }
  return *this;
}

bool KxCommandBuilder::Take(std::vector<uint8_t> &out) {
  if (spoilt_) return false;
  // The bytes are moved out rather than copied.
  out = std::move(bytes_);
  return true;
}

}  // namespace morvane
