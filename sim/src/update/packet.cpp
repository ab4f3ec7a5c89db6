/*
 * Encodes and parses the update protocol's packets: a twelve-byte header of start byte, head,
 * 16-bit command, 32-bit parameter and 16-bit data length, all little-endian, then an XOR of
 * header bytes 0 to 9 and an XOR of the data, followed by the data. The parser is fed byte by
 * byte; it waits for a start byte, collects and checks the header, then collects the data and
 * hands the handler a packet or a bad-packet report.
 */
#include "update/packet.h"

#include <algorithm>

namespace mvsim {

namespace {

uint8_t xor_of(const uint8_t *data, size_t size) {
  uint8_t x = 0;
  for (size_t i = 0; i < size; ++i) x ^= data[i];
  return x;
}

}  // namespace

Bytes encode_packet(const Packet &packet) {
  // Data beyond kMaxPacketData is dropped, and the length and data check describe only what was
  // kept.
  const size_t n = std::min(packet.data.size(), kMaxPacketData);
  Bytes out(kHeaderSize + n);
  out[0] = kPacketStart;
  out[1] = packet.head;
  out[2] = static_cast<uint8_t>(packet.command);
  out[3] = static_cast<uint8_t>(packet.command >> 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(packet.parameter >> (8 * i));
  out[8] = static_cast<uint8_t>(n);
  out[9] = static_cast<uint8_t>(n >> 8);
  out[10] = xor_of(out.data(), 10);
  out[11] = xor_of(packet.data.data(), n);
  std::copy_n(packet.data.begin(), n, out.begin() + kHeaderSize);
  return out;
}

PacketParser::PacketParser(Handler &handler) : handler_(handler) {}

void PacketParser::reset() {
  header_count_ = 0;
  packet_.data.clear();
}

void PacketParser::feed(const uint8_t *data, size_t size) {
  for (size_t i = 0; i < size; ++i) feed_byte(data[i]);
}

void PacketParser::feed_byte(uint8_t byte) {
  if (header_count_ == 0) {
    if (byte == kPacketStart)
      header_[header_count_++] = byte;
    else
      handler_.on_stray_byte(byte);
    return;
  }
  if (header_count_ < kHeaderSize) {
    header_[header_count_++] = byte;
    if (header_count_ == kHeaderSize) header_complete();
    return;
  }
  packet_.data.push_back(byte);
  if (packet_.data.size() < data_length_) return;
  const bool good = xor_of(packet_.data.data(), packet_.data.size()) == header_[11];
  if (good)
    handler_.on_packet(packet_);
  else
    handler_.on_bad_packet();
  reset();
}

void PacketParser::header_complete() {
  if (xor_of(header_.data(), 10) != header_[10]) {
    handler_.on_bad_packet();
    resync_after_bad_header();
    return;
  }
  packet_.head = header_[1];
  packet_.command = static_cast<uint16_t>(header_[2] | header_[3] << 8);
  packet_.parameter = static_cast<uint32_t>(header_[4]) | static_cast<uint32_t>(header_[5]) << 8 |
                      static_cast<uint32_t>(header_[6]) << 16 |
                      static_cast<uint32_t>(header_[7]) << 24;
  data_length_ = static_cast<size_t>(header_[8] | header_[9] << 8);
  packet_.data.clear();
  if (data_length_ == 0) {
    // The XOR of no bytes is 0, so an empty packet is good only when its data check is 0.
    if (header_[11] == 0)
      handler_.on_packet(packet_);
    else
      handler_.on_bad_packet();
    reset();
  }
}

// The real start may hide inside a broken header; bytes before it were part
// of a packet, so they are skipped rather than reported as stray.
void PacketParser::resync_after_bad_header() {
  const auto rest = header_;
  reset();
  const auto start = std::find(rest.begin() + 1, rest.end(), kPacketStart);
  // At most the eleven bytes after the broken start are fed again, too few to complete another
  // header, so this never calls itself again.
  for (auto it = start; it != rest.end(); ++it) feed_byte(*it);
}

}  // namespace mvsim
