#pragma once
#include <memory>
#include <mutex>

#include "io/KxIO.h"

namespace morvane {

// Collects written bytes in a fixed buffer that never grows; cannot read.
// A close may race with a write from another thread, so the buffer is
// guarded.
class KxMemoryIO : public virtual KxIO {
 public:
  virtual bool Open(uint32_t capacity);
  // The name is the capacity in decimal.
  bool Open(const char *name) override;
  uint8_t *GetData();
  uint32_t GetDataLength() const;
  void ClearData();

  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) override;
  void BaseClose() override;

 private:
  mutable std::mutex mutex_;
  uint32_t capacity_ = 0;
  std::unique_ptr<uint8_t[]> storage_;
  uint32_t length_ = 0;
};

}  // namespace morvane
