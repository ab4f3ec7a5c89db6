#pragma once
#include <string>

#include "io/KxDeviceIO_posix.h"
#include "io/transports/KxUsbIO.h"

namespace morvane {

// The usblp driver's nodes; endpoints take 64-byte packets, so the receive
// thread reads that much at a time.
class KxUsbNode_posix : public KxDeviceIO_posix {
 public:
  // The node opened by a search; empty when none was, or when the name
  // itself served as the path.
  const std::string &DevicePath() const { return devicePath_; }

 protected:
  static constexpr int32_t kChunk = 64;
  bool OpenNode(const std::string &path);
  std::string devicePath_;
};

class KxUsbIO_posix : public KxUsbNode_posix, public KxUsbIO {
 public:
  // name is the device path, unchanged.
  bool Open(const char *name) override;
};

class KxUsbBaseOnVidPidIO_posix : public KxUsbNode_posix, public KxUsbBaseOnVidPidIO {
 public:
  using KxUsbBaseOnVidPidIO::Open;
  // The first printer-class interface with these ids (and interface number).
  bool Open(int32_t vendorId, int32_t productId, int32_t interfaceNumber) override;
};

class KxUsbProductSerialNumberIO_posix : public KxUsbNode_posix, public KxUsbProductSerialNumberIO {
 public:
  // The interface whose "product\serial[,MI:nn]" equals name; else the first
  // whose product string begins name; else name itself as the path.
  bool Open(const char *name) override;
};

}  // namespace morvane
