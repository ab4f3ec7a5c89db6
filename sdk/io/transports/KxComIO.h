#pragma once
#include <cstdint>

#include "io/KxThreadIO.h"

namespace morvane {

// A serial port. The settings are those of KxComSettings; this interface
// opens nothing by itself.
class KxComIO : public virtual KxThreadIO {
 public:
  // 9600 baud, 8 data bits, no parity, one stop bit, no flow control.
  bool Open(const char *name) override { return Open(name, 9600, 8, 0, 0, 0); }
  virtual bool Open(const char * /*name*/, int32_t /*baudRate*/, int32_t /*dataBits*/,
                    int32_t /*parity*/, int32_t /*stopBits*/, int32_t /*flowControl*/) {
    ResetState();
    return false;
  }
  // Changes the rate of the open port, keeping every other setting.
  virtual bool SetBaudRate(int32_t /*baudRate*/) { return false; }
};

}  // namespace morvane
