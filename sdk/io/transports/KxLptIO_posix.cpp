/*
 * Opens the lp device write-only by its path unchanged, with reading disabled before the open is
 * attempted.
 */
#include "io/transports/KxLptIO_posix.h"

#include <fcntl.h>

namespace morvane {

bool KxLptIO_posix::Open(const char *name) {
  ResetState();
  DisableReading();
  return name != nullptr && OpenDevice(name, O_WRONLY, 0);
}

}  // namespace morvane
