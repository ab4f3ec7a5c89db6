/*
 * Builds update packets and recovers them from a received byte stream. BuildPacket lays out the
 * 12-byte header, with its two XOR check bytes, and then the data. KxPacketAssembler takes one
 * byte per Feed. It waits for the start byte, fills the header, checks it, then collects the
 * announced number of data bytes and checks those. When header checking is on, a header that fails
 * its check hands over to Resynchronise, which restarts from a later start byte already held. A
 * completed packet is read through the accessors until the next Feed.
 */
#include "proto/KxUpdatePacket.h"

#include <cstring>

namespace morvane {

namespace {

// XOR is associative, so XORing 64-bit words and folding their eight bytes gives the same byte as
// a plain byte-wise XOR. For count 10, bytes 0-7 go through one word, and bytes 8-9 are added
// after the fold.
uint8_t Xor(const uint8_t *bytes, size_t count) {
  // Eight bytes at a time, folded at the end: the data of every packet sent
  // and received passes here.
  uint64_t wide = 0;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    wide ^= word;
  }
  uint8_t x = 0;
  for (int shift = 0; shift < 64; shift += 8) x ^= static_cast<uint8_t>(wide >> shift);
  for (; i < count; ++i) x ^= bytes[i];
  return x;
}

// Header bytes 0-9 against byte 10.
bool HeaderCheckHolds(const uint8_t *header) { return Xor(header, 10) == header[10]; }

}  // namespace

size_t BuildPacket(uint8_t head, uint16_t command, uint32_t parameter, const uint8_t *data,
                   uint16_t length, uint8_t *out) {
  out[0] = kPacketStart;
  out[1] = head;
  out[2] = static_cast<uint8_t>(command);
  out[3] = static_cast<uint8_t>(command >> 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(parameter >> (8 * i));
  out[8] = static_cast<uint8_t>(length);
  out[9] = static_cast<uint8_t>(length >> 8);
  // Bytes 0-9 must already be written, since the header check covers them.
  out[10] = Xor(out, 10);
  // An empty packet carries 0 here. The assembler completes such a packet without comparing this
  // byte.
  out[11] = length != 0 ? Xor(data, length) : 0;
  if (length != 0) std::memcpy(out + kPacketHeaderSize, data, length);
  return kPacketHeaderSize + length;
}

// The data buffer holds the largest length the header can announce.
KxPacketAssembler::KxPacketAssembler() : data_(kPacketMaxData + 1) {}

uint16_t KxPacketAssembler::Command() const {
  return static_cast<uint16_t>(header_[2] | header_[3] << 8);
}

uint32_t KxPacketAssembler::Parameter() const {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | header_[4 + i];
  return v;
}

uint16_t KxPacketAssembler::DataLength() const {
  return static_cast<uint16_t>(header_[8] | header_[9] << 8);
}

// A byte fed while no header is begun counts only if it is the start byte; anything else is
// dropped. headerHeld_ is kept even when header checking is off, so that ChecksHeld can still
// report it.
bool KxPacketAssembler::Feed(uint8_t byte) {
  if (headerCount_ == 0) {
    if (byte == kPacketStart) header_[headerCount_++] = byte;
    return false;
  }
  if (headerCount_ < kPacketHeaderSize) {
    header_[headerCount_++] = byte;
    if (headerCount_ < kPacketHeaderSize) return false;
    dataCount_ = 0;
    headerHeld_ = HeaderCheckHolds(header_);
    if (checkHeader_.load(std::memory_order_relaxed) && !headerHeld_) {
      Resynchronise();
      return false;
    }
    if (DataLength() != 0) return false;
    headerCount_ = 0;
    checksHeld_ = headerHeld_;
    return true;
  }
  data_[dataCount_++] = byte;
  if (dataCount_ < DataLength()) return false;
  headerCount_ = 0;
  dataCount_ = 0;
  const bool dataHeld = Xor(data_.data(), DataLength()) == header_[11];
  checksHeld_ = headerHeld_ && dataHeld;
  // With data checking off, a packet whose data check fails is still returned as complete.
  return !checkData_.load(std::memory_order_relaxed) || dataHeld;
}

// Only a start byte at position 1 can be verified, by checking bytes 1-11 as a header. A start at
// 2-11 is taken as it is. The bytes from the start on move to the front, so the header resumes
// part-filled. For example, a start at 5 keeps 7 bytes and waits for 5 more.
void KxPacketAssembler::Resynchronise() {
  size_t start = 0;
  for (size_t i = 1; i < kPacketHeaderSize && start == 0; ++i) {
    if (header_[i] != kPacketStart) continue;
    // Only a start at 1 has a whole candidate header to check (bytes 1-11).
    if (i > 1 || HeaderCheckHolds(header_ + 1)) start = i;
  }
  headerCount_ = 0;
  if (start == 0) return;
  for (size_t i = start; i < kPacketHeaderSize; ++i) header_[headerCount_++] = header_[i];
}

}  // namespace morvane
