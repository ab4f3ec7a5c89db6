/*
 * Keeps written bytes in one fixed buffer allocated at open. Writes append until the capacity is
 * reached, the accessors expose the data and its length, and close frees the buffer. A single
 * mutex guards storage, capacity and length across these calls.
 */
#include "io/transports/KxMemoryIO.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace morvane {

bool KxMemoryIO::Open(uint32_t capacity) {
  ResetState();
  std::lock_guard<std::mutex> lock(mutex_);
  if (capacity != 0) {
    // The nothrow allocation leaves the port unopened instead of throwing. A second open replaces
    // the earlier storage and starts the length again at 0.
    storage_.reset(new (std::nothrow) uint8_t[capacity]);
    if (storage_) {
      capacity_ = capacity;
      length_ = 0;
      SetOpened(true);
      DisableReading();
    }
  }
  return IsOpened();
}

bool KxMemoryIO::Open(const char *name) {
  ResetState();
  if (name == nullptr) return false;
  char *end = nullptr;
  const unsigned long long value = std::strtoull(name, &end, 10);
  // Examples: "4096" opens 4096 bytes; "0", "abc" and "-1" fail. Trailing characters are not
  // checked, so "64k" opens 64 bytes.
  if (end != name && *name != '-' && value > 0 && value <= UINT32_MAX)
    Open(static_cast<uint32_t>(value));
  return IsOpened();
}

uint8_t *KxMemoryIO::GetData() {
  std::lock_guard<std::mutex> lock(mutex_);
  return storage_.get();
}

uint32_t KxMemoryIO::GetDataLength() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return length_;
}

void KxMemoryIO::ClearData() {
  std::lock_guard<std::mutex> lock(mutex_);
  length_ = 0;
}

int32_t KxMemoryIO::BaseWrite(const uint8_t *bytes, int32_t count, uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!storage_ || count < 0) return -1;
  // A write that does not fit whole is refused with -1 and copies nothing. For example, capacity
  // 10, length 8 and count 3 gives 11 > 10. The 64-bit sum keeps length plus count from wrapping.
  if (static_cast<uint64_t>(length_) + static_cast<uint64_t>(count) > capacity_) return -1;
  if (count > 0) std::memcpy(storage_.get() + length_, bytes, static_cast<size_t>(count));
  length_ += static_cast<uint32_t>(count);
  return count;
}

void KxMemoryIO::BaseClose() {
  std::lock_guard<std::mutex> lock(mutex_);
  storage_.reset();
  capacity_ = 0;
  length_ = 0;
}

}  // namespace morvane
