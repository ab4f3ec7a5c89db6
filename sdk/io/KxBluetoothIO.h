#pragma once
#include "io/KxThreadIO.h"

namespace morvane {

// Bluetooth transports have no implementation on this platform: every open
// reports failure.
class KxBluetoothIO : public virtual KxThreadIO {
 public:
  bool Open(const char *name) override {
    KxIOBase::Open(name);
    return false;
  }
};

class KxBtSppBaseIO : public KxBluetoothIO {};
class KxBleBaseIO : public KxBluetoothIO {};
class KxBleProtoV2IO : public KxBluetoothIO {};
class KxBleProtoV3IO : public KxBluetoothIO {};
class KxBleProtoVAIO : public KxBluetoothIO {};

}  // namespace morvane
