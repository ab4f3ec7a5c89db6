/*
 * Computes CRC-32/MPEG-2 over size bytes through the shared MSB-first routine.
 */
#include "Crc32Mpeg2.h"

#include "MsbFirstCrc.h"

namespace isp {

uint32_t crc32Mpeg2(const uint8_t *data, size_t size) {
  return msbFirstCrc<uint32_t, 0x04C11DB7>(0xFFFFFFFF, data, size);
}

}  // namespace isp
