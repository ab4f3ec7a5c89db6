// MV_CRC_Encrypt: XORs data with the check value of a fresh key.
#include "morvane.h"
#include "proto/KxScrambler.h"

extern "C" MV_API unsigned short MV_CRC_Encrypt(const unsigned char *src, int count,
                                                unsigned char *dst, int *key) {
  using namespace morvane;
  const uint16_t drawn = DrawScramblerKey();
  const uint8_t check = ScramblerCheckValue(drawn);
  if (src != nullptr && dst != nullptr)
    for (int i = 0; i < count; ++i) dst[i] = src[i] ^ check;
  if (key != nullptr) *key = drawn;
  return drawn;
}
