/*
 * Builds the 8-byte status packets and computes the challenge answer as a 16-bit CRC over the four
 * challenge bytes.
 */
#include "printer/printer_status.h"

namespace mvsim {

Bytes status_packet(uint8_t type, const StatusData &data) {
  Bytes packet = {0x53, data[0], data[1], data[2], data[3], data[4], type, 0};
  // The check byte starts at zero and takes the XOR of the first seven bytes.
  for (size_t i = 0; i + 1 < kStatusPacketSize; ++i) packet.back() ^= packet[i];
  return packet;
}

uint16_t challenge_answer(const Bytes &challenge) {
  uint16_t crc = 0xFFFF;
  for (size_t at : kChallengeAt) {
    crc ^= static_cast<uint16_t>(challenge[at] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return crc;
}

}  // namespace mvsim
