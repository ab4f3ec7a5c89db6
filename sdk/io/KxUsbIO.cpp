/*
 * Opens a port from a vendor/product name; a name that fails to parse resets the state and fails.
 */
#include "io/KxUsbIO.h"

#include "io/KxUsbPrinters.h"

namespace morvane {

bool KxUsbBaseOnVidPidIO::Open(const char *name) {
  KxUsbVidPidName parsed;
  if (!ParseUsbVidPidName(name, &parsed)) {
    ResetState();
    return false;
  }
  return Open(parsed.vendorId, parsed.productId, parsed.interfaceNumber);
}

}  // namespace morvane
