/*
 * Copies a write into a new buffer rounded up to whole blocks, filled first with the low byte of
 * the pad value.
 */
#include "io/KxFilter.h"

#include <cstring>
#include <limits>
#include <new>

namespace morvane {

uint8_t *KxFilter_ByteAlignment::Filter(const uint8_t *bytes, int32_t count, int32_t *outCount) {
  *outCount = 0;
  if (bytes == nullptr || count <= 0 || blockSize_ <= 0) return nullptr;
  // Ceiling division in 64 bits: 10 bytes with block 4 give 3 blocks, 12 bytes.
  const int64_t blocks = (static_cast<int64_t>(count) + blockSize_ - 1) / blockSize_;
  const int64_t padded = blocks * blockSize_;
  if (padded > std::numeric_limits<int32_t>::max()) return nullptr;
  uint8_t *copy = new (std::nothrow) uint8_t[static_cast<size_t>(padded)];
  if (copy == nullptr) return nullptr;
  std::memset(copy, static_cast<int>(padByte_ & 0xFF), static_cast<size_t>(padded));
  std::memcpy(copy, bytes, static_cast<size_t>(count));
  *outCount = static_cast<int32_t>(padded);
  return copy;
}

}  // namespace morvane
