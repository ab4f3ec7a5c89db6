// The LPC parts the downloader knows, by the identifier a chip returns for
// "J", grouped into families that share the download's parameters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace isp {

struct LpcFamily {
  int number;
  int lastSector;         // prepared and erased before the download: 0 to this
  uint32_t ramBuffer;     // where each block goes to RAM before its copy to flash
  uint32_t startAddress;  // for "G"
  char startMode;         // 'T' Thumb (the Cortex-M parts), 'A' ARM (the ARM7 parts)
};

// Null for an identifier the table does not hold.
const LpcFamily *findLpcFamily(uint32_t partId);

// The first eight vector words (32 bytes) must sum to zero for a chip to
// start its code rather than its boot loader. The Cortex-M parts take the
// checksum in the eighth word (bytes 28 to 31); the ARM7 parts in the
// reserved sixth (bytes 20 to 23), as their eighth is the FIQ vector.
size_t vectorChecksumOffset(const LpcFamily &family);
// Stores the checksum at its offset in the vectors of a block's first bytes.
void placeVectorChecksum(uint8_t *vectors, const LpcFamily &family);

}  // namespace isp
