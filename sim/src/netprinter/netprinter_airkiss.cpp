#include "netprinter/netprinter_airkiss.h"

namespace mvsim::net {

namespace {

constexpr size_t kChunkBytes = 4;

// The code of a field byte: its high nibble (0 to 7).
size_t code(size_t length) { return length >> 4; }

}  // namespace

uint8_t crc8(const uint8_t *bytes, size_t size) {
  uint8_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
  }
  return crc;
}

void AirkissDecoder::reset() {
  finished_ = false;
  total_.reset();
  password_length_.reset();
  open_.reset();
  chunks_.clear();
}

std::optional<AirkissDecoder::Message> AirkissDecoder::feed(size_t length) {
  for (size_t i = 0; i + 1 < last_.size(); ++i) last_[i] = last_[i + 1];
  last_.back() = length;
  if (last_ == std::array<size_t, 4>{1, 2, 3, 4}) {
    reset();
    return std::nullopt;
  }
  if (finished_) return std::nullopt;

  if (length >= 0x100 && length <= 0x1FF) {
    // A data byte of the open chunk, which is kept whenever its check
    // holds: the last chunk is shorter, and may be the last datagram.
    if (open_ && open_->index != 0 && open_->bytes.size() < kChunkBytes) {
      open_->bytes.push_back(static_cast<uint8_t>(length - 0x100));
      keep_if_sound(*open_);
    }
  } else if (length >= 0x80 && length <= 0xFF) {
    // A chunk's check value, then its index.
    if (open_ && open_->index == 0 && open_->bytes.empty())
      open_->index = static_cast<uint16_t>(length);
    else
      open_ = Chunk{static_cast<uint16_t>(length), 0, {}};
  } else {
    open_.reset();
    match_fields();
  }
  std::optional<Message> message = assemble();
  if (message) finished_ = true;
  return message;
}

void AirkissDecoder::match_fields() {
  const auto &l = last_;
  for (size_t i = 0; i < 4; ++i)
    if (l[i] >= 0x80) return;
  if (l[0] < 0x10 && code(l[1]) == 1 && code(l[2]) == 2 && code(l[3]) == 3) {
    total_ = (l[0] & 0x0F) << 4 | (l[1] & 0x0F);
    ssid_crc_ = static_cast<uint8_t>((l[2] & 0x0F) << 4 | (l[3] & 0x0F));
  } else if (code(l[0]) == 4 && code(l[1]) == 5 && code(l[2]) == 6 && code(l[3]) == 7) {
    const uint8_t n = static_cast<uint8_t>((l[0] & 0x0F) << 4 | (l[1] & 0x0F));
    if (crc8(&n, 1) == ((l[2] & 0x0F) << 4 | (l[3] & 0x0F))) password_length_ = n;
  }
}

void AirkissDecoder::keep_if_sound(const Chunk &chunk) {
  std::vector<uint8_t> checked = {static_cast<uint8_t>(chunk.index & 0x7F)};
  checked.insert(checked.end(), chunk.bytes.begin(), chunk.bytes.end());
  // A short chunk that passes by chance is replaced when the whole one
  // comes, and fails the size check of every chunk but the last.
  if ((crc8(checked.data(), checked.size()) | 0x80) == chunk.check)
    chunks_[chunk.index & 0x7F] = chunk.bytes;
}

std::optional<AirkissDecoder::Message> AirkissDecoder::assemble() const {
  if (!total_ || !password_length_) return std::nullopt;
  // A high nibble of 8 is sent for 0 as well: try both.
  if (*total_ >> 4 == 8) {
    if (auto message = assemble(*total_ & 0x0F)) return message;
  }
  return assemble(*total_);
}

std::optional<AirkissDecoder::Message> AirkissDecoder::assemble(size_t total) const {
  const size_t n = *password_length_;
  if (total < n + 1) return std::nullopt;
  std::vector<uint8_t> data;
  for (uint16_t i = 0; data.size() < total; ++i) {
    const auto chunk = chunks_.find(i);
    const size_t expected = std::min(kChunkBytes, total - data.size());
    if (chunk == chunks_.end() || chunk->second.size() != expected) return std::nullopt;
    data.insert(data.end(), chunk->second.begin(), chunk->second.end());
  }
  Message message;
  message.password.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  message.random_byte = data[n];
  message.ssid.assign(data.begin() + static_cast<std::ptrdiff_t>(n) + 1, data.end());
  const auto *ssid = reinterpret_cast<const uint8_t *>(message.ssid.data());
  if (crc8(ssid, message.ssid.size()) != ssid_crc_) return std::nullopt;
  return message;
}

}  // namespace mvsim::net
