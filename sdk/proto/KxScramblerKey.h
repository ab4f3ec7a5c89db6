#pragma once
// Constants of the data scrambler (MV_CRC_Encrypt). The printer side must
// use the same values, so this header holds nothing else and may be
// included by device-side code (the simulator) as it is.
//
// The check value is a CRC-8 in its reflected form over the 6 bytes
//   key high, key low, kScramblerConstant[0..3]
// starting from 0xFF: each byte is XORed in, then eight times the value is
// XORed with kScramblerMask when its low bit is 1 and shifted right by one.
#include <cstdint>

namespace morvane {

// "MVKX": the SDK's own tag, so a key from another product's scrambler
// gives another check value.
constexpr uint8_t kScramblerConstant[4] = {0x4D, 0x56, 0x4B, 0x58};
// 0x8C is the reflected form of the Dallas/Maxim polynomial x^8+x^5+x^4+1,
// a mask whose check values spread over all 256 values.
constexpr uint8_t kScramblerMask = 0x8C;
constexpr uint8_t kScramblerInitial = 0xFF;

}  // namespace morvane
