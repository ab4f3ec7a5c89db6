// CRC-32/MPEG-2, the check of the YC3121 image header: polynomial
// 0x04C11DB7, initial value 0xFFFFFFFF, no final XOR ("123456789" gives
// 0x0376E6E7).
#pragma once

#include <cstddef>
#include <cstdint>

namespace isp {

uint32_t crc32Mpeg2(const uint8_t *data, size_t size);

}  // namespace isp
