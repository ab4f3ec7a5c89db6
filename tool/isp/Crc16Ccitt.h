// CRC-16/CCITT-FALSE, the check of every YC3121 boot frame: polynomial
// 0x1021, initial value 0xFFFF, no final XOR ("123456789" gives 0x29B1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace isp {

uint16_t crc16CcittFalse(const uint8_t *data, size_t size);

}  // namespace isp
