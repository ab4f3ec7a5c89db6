// The receipt printer's status packets and its answer to the open
// handshake's challenge, written from the wire format.
#pragma once

#include "core/bytes.h"

#include <array>

namespace mvsim {

// 53, d1 to d5, the type and the XOR of the seven bytes before it.
constexpr size_t kStatusPacketSize = 8;

enum StatusType : uint8_t {
  kBasicStatus = 0,      // d2 info, d3 error, d4 d5 status level
  kChallengeAnswer = 1,  // d1 d2 the device check, d3 r3, d4 r1, d5 r2
  kPrintedCount = 2,     // d1..d4 little-endian
  kReceivedCount = 3,    // d1..d4 big-endian
};

using StatusData = std::array<uint8_t, 5>;

Bytes status_packet(uint8_t type, const StatusData &data);

// The four challenge bytes r0 r1 r2 r3 lie at these places of
// 1F 28 63 0A 00 1B 40 r0 r1 k 00 r2 r3 1B 40; k names the host's port.
constexpr size_t kChallengeSize = 15;
constexpr size_t kChallengeAt[4] = {7, 8, 11, 12};
constexpr size_t kChallengePortGroupAt = 9;

// CRC-16/CCITT-FALSE (initial value FFFF, polynomial 1021, most significant
// bit first, no final XOR) of r0 r1 r2 r3.
uint16_t challenge_answer(const Bytes &challenge);

}  // namespace mvsim
