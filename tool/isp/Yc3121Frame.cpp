/*
 * Builds the host's requests for the YC3121 boot loader and recognizes the chip's replies in a
 * receive buffer. request wraps any payload in the header and CRC-16. step2Payload and
 * step3Payload fill the fixed-size payloads of the opening and announcing steps. scanReply tells
 * the reader whether the buffered bytes start a reply, need more bytes, or must be passed over.
 */
#include "Yc3121Frame.h"

#include "Crc16Ccitt.h"
#include "Crc32Mpeg2.h"

#include <algorithm>

namespace isp::yc3121 {

namespace {

constexpr size_t kStep2Bytes = 287;
constexpr uint8_t kStep2Mark = 0x11;
constexpr size_t kStep3Bytes = 272;
constexpr size_t kStep3LengthAt = 8;
constexpr size_t kStep3CrcAt = 268;  // the CRC-32 of the bytes before it

void putLittleEndian(std::vector<uint8_t> &bytes, size_t at, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t littleEndian16(const uint8_t *bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

}  // namespace

// The length field counts the payload and its two check bytes but not the header: a 287-byte step
// 2 payload gives L = 289 and a frame of 4 + 289 = 293 bytes.
std::vector<uint8_t> request(uint8_t step, const std::vector<uint8_t> &payload) {
  const size_t length = payload.size() + kCheckBytes;
  std::vector<uint8_t> frame(kHeaderBytes + length);
  frame[0] = kRequestStart;
  frame[1] = step;
  putLittleEndian(frame, 2, static_cast<uint32_t>(length), 2);
  std::copy(payload.begin(), payload.end(), frame.begin() + kHeaderBytes);
  // The CRC covers start byte, step, length and payload, and fills the frame's last two bytes.
  const size_t checked = kHeaderBytes + payload.size();
  putLittleEndian(frame, checked, crc16CcittFalse(frame.data(), checked), kCheckBytes);
  return frame;
}

std::vector<uint8_t> step2Payload() {
  std::vector<uint8_t> payload(kStep2Bytes, 0);
  payload[0] = kStep2Mark;
  payload[1] = kStep2Mark;
  return payload;
}

std::vector<uint8_t> step3Payload(uint32_t imageLength) {
  std::vector<uint8_t> payload(kStep3Bytes, 0);
  // The length is written before the CRC-32 is taken over bytes 0 to 267, so the CRC covers it.
  putLittleEndian(payload, kStep3LengthAt, imageLength, 4);
  putLittleEndian(payload, kStep3CrcAt, crc32Mpeg2(payload.data(), kStep3CrcAt), 4);
  return payload;
}

ReplyScan scanReply(const std::vector<uint8_t> &received, uint8_t step, size_t payloadBytes) {
  // The checks run in order (first byte, then header, then whole frame), and each NeedMore count
  // is just what the next check lacks: with two bytes held, the answer is NeedMore 2.
  if (received.empty()) return {ReplyScan::NeedMore, 1};
  if (received[0] != kReplyStart) return {ReplyScan::Skip, 1};
  if (received.size() < kHeaderBytes) return {ReplyScan::NeedMore, kHeaderBytes - received.size()};
  const size_t length = payloadBytes + kCheckBytes;
  if (received[1] != step || littleEndian16(&received[2]) != length) return {ReplyScan::Skip, 1};
  const size_t whole = kHeaderBytes + length;
  if (received.size() < whole) return {ReplyScan::NeedMore, whole - received.size()};
  const size_t checked = whole - kCheckBytes;
  // A failed CRC is treated like a wrong step or length: only the 0xAA is passed over.
  if (crc16CcittFalse(received.data(), checked) != littleEndian16(&received[checked])) {
    return {ReplyScan::Skip, 1};
  }
  return {ReplyScan::Reply, whole};
}

}  // namespace isp::yc3121
