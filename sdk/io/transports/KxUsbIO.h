#pragma once
#include <cstdint>

#include "io/KxThreadIO.h"

namespace morvane {

// A USB printer interface opened by its device path.
class KxUsbIO : public virtual KxThreadIO {};

// A USB printer interface found by vendor id, product id and, for a
// composite device, interface number.
class KxUsbBaseOnVidPidIO : public virtual KxThreadIO {
 public:
  // "VID:0x%04X,PID:0x%04X" or the same with ",MI:%02d"; any other length
  // opens nothing.
  bool Open(const char *name) override;
  // A negative interface number accepts any interface.
  virtual bool Open(int32_t /*vendorId*/, int32_t /*productId*/, int32_t /*interfaceNumber*/) {
    ResetState();
    return false;
  }
  bool OpenVidPid(int32_t vendorId, int32_t productId) { return Open(vendorId, productId, -1); }
};

// A USB printer interface found by its "product\serial[,MI:nn]" name (the
// implementation's Open(name)).
class KxUsbProductSerialNumberIO : public virtual KxThreadIO {};

}  // namespace morvane
