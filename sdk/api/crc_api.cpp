// MV_CRC_Encrypt: XORs data with the check value of a fresh key.
#include "api/export_frame.h"
#include "morvane.h"
#include "proto/KxScrambler.h"

extern "C" MV_API unsigned short MV_CRC_Encrypt(const unsigned char *src, int count,
                                                unsigned char *dst, int *key) {
  using namespace morvane;
  // The key is the result: a refusal is told only by its reason.
  return Guarded<unsigned short>(0, [&] {
    const uint16_t drawn = DrawScramblerKey();
    const uint8_t check = ScramblerCheckValue(drawn);
    if (src == nullptr || dst == nullptr)
      RecordReason("%s is NULL: nothing scrambled", src == nullptr ? "source" : "destination");
    else if (count < 0)
      RecordReason("byte count %d is negative: nothing scrambled", count);
    else
      for (int i = 0; i < count; ++i) dst[i] = src[i] ^ check;
    if (key != nullptr) *key = drawn;
    return drawn;
  });
}
