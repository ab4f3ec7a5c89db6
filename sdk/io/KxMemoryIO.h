#pragma once
#include <memory>

#include "io/KxIO.h"

namespace morvane {

// Collects written bytes in a fixed buffer that never grows; cannot read.
class KxMemoryIO : public virtual KxIO {
 public:
  virtual bool Open(uint32_t capacity);
  // The name is the capacity in decimal.
  bool Open(const char *name) override;
  uint8_t *GetData() { return storage_.get(); }
  uint32_t GetDataLength() const { return length_; }
  void ClearData() { length_ = 0; }

  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) override;
  void BaseClose() override;

 private:
  uint32_t capacity_ = 0;
  std::unique_ptr<uint8_t[]> storage_;
  uint32_t length_ = 0;
};

}  // namespace morvane
