#pragma once
// Constants of the data scrambler (MV_CRC_Encrypt). The printer side must
// use the same values, so this header holds nothing else and may be
// included by device-side code (the simulator) as it is.
//
// The check value is a CRC over the 6 bytes
//   key high, key low, kScramblerConstant[0..3]
// starting from kScramblerInitial: each byte is XORed in, then eight times
// the value is XORed with kScramblerMask when its low bit is 1 and shifted
// right by one. The last shift always clears bit 7, so check values lie in
// 0..127 whatever the mask.
#include <cstdint>

namespace morvane {

// "MVKX": the SDK's own tag, so a key from another product's scrambler
// gives another check value.
constexpr uint8_t kScramblerConstant[4] = {0x4D, 0x56, 0x4B, 0x58};
// 0x91 has its low bit set, so each step is a plain reflected CRC-7 step
// with 0x91 >> 1 = 0x48, the reflected MMC/SD polynomial x^7 + x^3 + 1:
// the 65536 keys reach all 128 check values.
constexpr uint8_t kScramblerMask = 0x91;
constexpr uint8_t kScramblerInitial = 0xFF;

}  // namespace morvane
