/*
 * Computes CRC-16/CCITT-FALSE over size bytes through the shared MSB-first routine.
 */
#include "Crc16Ccitt.h"

#include "MsbFirstCrc.h"

namespace isp {

uint16_t crc16CcittFalse(const uint8_t *data, size_t size) {
  return msbFirstCrc<uint16_t, 0x1021>(0xFFFF, data, size);
}

}  // namespace isp
