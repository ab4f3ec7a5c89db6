/*
 * Packs the 30-word hardware settings record into the 31-byte packet. It builds a presence mask
 * from the flag words, writes the fixed header, cuts the value words to their fields and adds an
 * XOR check over the value bytes.
 */
#include "printer/KxHardwareSettings.h"

namespace morvane {

namespace {

constexpr int kFlagWords = 14;
constexpr int kValuesAt = 11;
constexpr uint8_t kValueBytes = 0x13;

void PutBigEndian(uint32_t value, int bytes, uint8_t *out) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

uint8_t MediaLetter(int32_t word) {
  switch (word) {
    case 1: return 'h';
    case 2: return 'f';
    case 3: return 'r';
    default: return 0;
  }
}

}  // namespace

void SerialiseHardwareSettings(const KxHardwareSettings &settings,
                               uint8_t out[kHardwareSettingsPacketSize]) {
  const int32_t *w = settings.words;
  uint32_t mask = 0;
  for (int i = 0; i < kFlagWords; ++i) {
    // The printer reads flags 11 and 12 the other way round.
    const int word = i == 11 ? 12 : i == 12 ? 11 : i;
    // Bit i is set when its word is nonzero; with only word 8 set, the mask is 0x00000100.
    if (w[word] != 0) mask |= 1u << i;
  }
  out[0] = 0x1F;
  out[1] = 0x53;
  PutBigEndian(mask, 4, out + 2);
  PutBigEndian(0, 4, out + 6);
  out[10] = kValueBytes;
  out[11] = static_cast<uint8_t>(w[14]);
  out[12] = static_cast<uint8_t>(w[15]);
  // Word 16 is divided by 8 before it is cut to a byte: 200 gives 25.
  out[13] = static_cast<uint8_t>(w[16] / 8);
  PutBigEndian(static_cast<uint32_t>(w[17]) & 0xFFFF, 2, out + 14);
  PutBigEndian(static_cast<uint32_t>(w[18]) & 0xFFFF, 2, out + 16);
  out[18] = static_cast<uint8_t>(w[19]);
  out[19] = static_cast<uint8_t>(w[20]);
  // Bit 24 stays 0 between the 7-bit and the two 12-bit fields.
  const uint32_t packed = (static_cast<uint32_t>(w[21]) & 0x7F) << 25 |
                          (static_cast<uint32_t>(w[22]) & 0xFFF) << 12 |
                          (static_cast<uint32_t>(w[23]) & 0xFFF);
  // For example, words 21, 22 and 23 of 1, 2 and 3 pack to 0x02002003.
  PutBigEndian(packed, 4, out + 20);
  out[24] = static_cast<uint8_t>(w[24]);
  out[25] = static_cast<uint8_t>(w[25]);
  // Word 26 becomes a letter; any value other than 1, 2 or 3 sends 0.
  out[26] = MediaLetter(w[26]);
  // Words 27 and 28 also go in swapped order.
  out[27] = static_cast<uint8_t>(w[28]);
  out[28] = static_cast<uint8_t>(w[27]);
  out[29] = static_cast<uint8_t>(w[29]);
  uint8_t check = 0;
  // The check covers out[11] to out[29], the 19 bytes counted by out[10].
  for (int i = kValuesAt; i < kValuesAt + kValueBytes; ++i) check ^= out[i];
  out[30] = check;
}

}  // namespace morvane
