// The checks of the YC3121 boot protocol, computed bit by bit: the
// CRC-16/CCITT-FALSE of every frame and the CRC-32/MPEG-2 of the image
// header. Both shift most significant bit first and end without a XOR.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvsim {

uint16_t crc16_ccitt_false(const uint8_t *data, size_t size);
uint32_t crc32_mpeg2(const uint8_t *data, size_t size);

}  // namespace mvsim
