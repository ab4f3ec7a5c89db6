#pragma once
#include "io/KxDeviceIO_posix.h"
#include "io/transports/KxLptIO.h"

namespace morvane {

// A port of the lp driver ("/dev/lp0"), opened by its path unchanged.
class KxLptIO_posix : public KxDeviceIO_posix, public KxLptIO {
 public:
  bool Open(const char *name) override;
};

}  // namespace morvane
