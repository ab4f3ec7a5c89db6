#pragma once
#include <cstdint>

namespace morvane {

// Rewrites the bytes of every write of the port it is installed on.
class KxFilter {
 public:
  virtual ~KxFilter() = default;
  // Returns a new[]-allocated copy (the caller deletes it) and its length, or
  // null with outCount 0 when there is nothing to write.
  virtual uint8_t *Filter(const uint8_t *bytes, int32_t count, int32_t *outCount) = 0;
};

// Pads every write with the pad byte to a multiple of the block size, as USB
// printer endpoints expect whole packets.
class KxFilter_ByteAlignment : public KxFilter {
 public:
  KxFilter_ByteAlignment(int32_t blockSize, uint32_t padByte)
      : blockSize_(blockSize), padByte_(padByte) {}
  void Set(int32_t blockSize, uint32_t padByte) {
    blockSize_ = blockSize;
    padByte_ = padByte;
  }
  uint8_t *Filter(const uint8_t *bytes, int32_t count, int32_t *outCount) override;

 private:
  int32_t blockSize_;
  uint32_t padByte_;
};

}  // namespace morvane
