/*
 * Fills caller-supplied fixed-size arrays with status-family commands and checks the print-result
 * reply. Each builder writes exactly its declared size, and multi-byte values are packed or
 * unpacked byte by byte, so the result does not depend on host byte order.
 */
#include "printer/KxStatusCommands.h"

#include <cstring>

namespace morvane {

namespace {

// The low byte of the value truncated towards zero. A value beyond the
// 64-bit range (or not a number) gives 0, as the processor's conversion
// does, instead of undefined behaviour.
uint8_t TruncatedByte(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Written as a negated range test so that NaN, for which every comparison is false, also returns
  // 0.
  if (!(value > -kLimit && value < kLimit)) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(value));
}

}  // namespace

void BuildClearError(uint8_t out[kClearErrorSize]) {
  std::memset(out, 0, kClearErrorSize);
  out[0] = 0x10;
  out[1] = 0x05;
  out[2] = 0x01;
}

void BuildPrintResultQuery(uint32_t processId, uint8_t out[kPrintResultQuerySize]) {
  const uint8_t head[] = {0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30};
  std::memcpy(out, head, sizeof head);
  // A process ID of 0x01020304 gives bytes 04 03 02 01 at positions 7 to 10.
  for (int i = 0; i < 4; ++i) out[7 + i] = static_cast<uint8_t>(processId >> (8 * i));
}

bool IsPrintResultReply(const uint8_t rest[kPrintResultReplyRest], uint32_t processId) {
  // Reassembles the little-endian ID from rest[1] to rest[4], the reverse of
  // BuildPrintResultQuery.
  const uint32_t id = static_cast<uint32_t>(rest[1]) | static_cast<uint32_t>(rest[2]) << 8 |
                      static_cast<uint32_t>(rest[3]) << 16 | static_cast<uint32_t>(rest[4]) << 24;
  return rest[0] == 0x22 && id == processId;
}

void BuildChallenge(const uint8_t r[kChallengeBytes], uint8_t portGroup,
                    uint8_t out[kChallengeSize]) {
  const uint8_t challenge[kChallengeSize] = {0x1F, 0x28,      0x63, 0x0A, 0x00, 0x1B, 0x40, r[0],
                                             r[1], portGroup, 0x00, r[2], r[3], 0x1B, 0x40};
  std::memcpy(out, challenge, kChallengeSize);
}

uint16_t Crc16CcittFalse(const uint8_t *bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    // The byte enters the high half of the register, then eight shifts each fold in the polynomial
    // when the top bit leaves.
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

uint16_t DeviceCheckAnswer(const uint8_t r[kChallengeBytes]) {
  return Crc16CcittFalse(r, kChallengeBytes);
}

void BuildLabelAdjustment(uint8_t r3, double a, double b, uint8_t out[kLabelAdjustmentSize]) {
  // With r3 = 8 dots a millimetre and a = 2.5, this gives 20 dots. A negative product keeps its
  // low byte, so -1.5 truncates to -1 and becomes 255.
  const uint8_t dotsA = TruncatedByte(r3 * a);
  const uint8_t dotsB = TruncatedByte(r3 * b);
  const uint8_t command[kLabelAdjustmentSize] = {
      0x1F, 0x28, 0x4C, 0x04, 0x00, 0x53, dotsB, dotsA, static_cast<uint8_t>(0x53 ^ dotsB ^ dotsA)};
  std::memcpy(out, command, kLabelAdjustmentSize);
}

}  // namespace morvane
