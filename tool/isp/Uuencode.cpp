/*
 * Encodes each group of three bytes as four characters through sextet.
 */
#include "Uuencode.h"

namespace isp {

namespace {

char sextet(unsigned value) {
  // Keeps only the low six bits of the shifted combinations before the character is chosen.
  value &= 0x3F;
  return value == 0 ? '`' : static_cast<char>(value + 32);
}

}  // namespace

std::string uuencode(const uint8_t *data, size_t size) {
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const unsigned a = data[i];
    const unsigned b = i + 1 < size ? data[i + 1] : 0;
    const unsigned c = i + 2 < size ? data[i + 2] : 0;
    text += sextet(a >> 2);
    text += sextet((a << 4) | (b >> 4));
    text += sextet((b << 2) | (c >> 6));
    text += sextet(c);
  }
  return text;
}

}  // namespace isp
