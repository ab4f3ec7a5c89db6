/*
 * Opens by the vendor, product and interface numbers parsed from a name; unparsable names reset
 * state and fail.
 */
#include "io/transports/KxUsbIO.h"

#include "io/enumeration/KxUsbPrinters.h"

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
