#include "proto/KxScrambler.h"

#include <ctime>
#include <random>

#include "proto/KxScramblerKey.h"

namespace morvane {

uint8_t ScramblerCheckValue(uint16_t key) {
  const uint8_t block[6] = {static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key),
                            kScramblerConstant[0],          kScramblerConstant[1],
                            kScramblerConstant[2],          kScramblerConstant[3]};
  uint8_t value = kScramblerInitial;
  for (uint8_t byte : block) {
    value ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      if (value & 1) value ^= kScramblerMask;
      value >>= 1;
    }
  }
  return value;
}

// The generator is the SDK's own: reseeding the C library's rand() would
// disturb the host program and race with its other threads.
uint16_t DrawScramblerKey() {
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
  return static_cast<uint16_t>(generator() % 65536);
}

}  // namespace morvane
