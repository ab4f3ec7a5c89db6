#pragma once
#include <string>

#include "io/AsyncFileIOBase_posix.h"

namespace morvane {

// A port on a device node (serial, parallel, USB printer), opened the way
// those devices are opened: existing only, never as the controlling
// terminal, and not shared: an exclusive lock makes a second open of the
// same device fail until the first is closed.
class KxDeviceIO_posix : public AsyncFileIOBase_posix {
 protected:
  // The descriptor of path opened with access (O_RDWR, O_WRONLY) and locked,
  // or -1.
  static int OpenExclusive(const std::string &path, int access);
  // Opens path, reports opened and, when chunkSize is above 0, starts the
  // receive thread with it. The open's flags must be reset first.
  bool OpenDevice(const std::string &path, int access, int32_t chunkSize);
  // Reports opened and starts the receive thread on a device already
  // attached; closes it when no thread can be started.
  bool ReportOpened(int32_t chunkSize);
};

}  // namespace morvane
