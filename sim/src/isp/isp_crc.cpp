/*
 * Both checks run one register of the given width, most significant bit first. Each byte is XORed
 * into the register's top eight bits and then shifted out bit by bit, with the polynomial XORed in
 * whenever a set top bit leaves.
 */
#include "isp/isp_crc.h"

namespace mvsim {

namespace {

// width bits of crc, shifted through every bit of data.
uint32_t shift_through(uint32_t crc, uint32_t polynomial, int width, const uint8_t *data,
                       size_t size) {
  const uint32_t top = 1u << (width - 1);
  // Width 32 is handled apart because shifting 1u by 32 is undefined.
  const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  for (size_t i = 0; i < size; ++i) {
    crc ^= uint32_t(data[i]) << (width - 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = ((crc & top) ? (crc << 1) ^ polynomial : crc << 1) & mask;
  }
  return crc;
}

}  // namespace

uint16_t crc16_ccitt_false(const uint8_t *data, size_t size) {
  return static_cast<uint16_t>(shift_through(0xFFFF, 0x1021, 16, data, size));
}

uint32_t crc32_mpeg2(const uint8_t *data, size_t size) {
  return shift_through(0xFFFFFFFF, 0x04C11DB7, 32, data, size);
}

}  // namespace mvsim
