// The table-driven engine of the non-reflected CRCs the boot loaders use:
// most significant bit first, no reflection of input or output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace isp {

template <typename Word, Word kPolynomial>
constexpr std::array<Word, 256> msbFirstCrcTable() {
  constexpr int kBits = 8 * sizeof(Word);
  constexpr Word kTop = Word(1) << (kBits - 1);
  std::array<Word, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    Word r = static_cast<Word>(Word(byte) << (kBits - 8));
    for (int bit = 0; bit < 8; ++bit) {
      r = (r & kTop) != 0 ? static_cast<Word>((r << 1) ^ kPolynomial) : static_cast<Word>(r << 1);
    }
    table[byte] = r;
  }
  return table;
}

template <typename Word, Word kPolynomial>
Word msbFirstCrc(Word crc, const uint8_t *data, size_t size) {
  static constexpr std::array<Word, 256> kTable = msbFirstCrcTable<Word, kPolynomial>();
  constexpr int kShift = 8 * sizeof(Word) - 8;
  for (size_t i = 0; i < size; ++i) {
    crc = static_cast<Word>((crc << 8) ^ kTable[((crc >> kShift) ^ data[i]) & 0xFF]);
  }
  return crc;
}

}  // namespace isp
