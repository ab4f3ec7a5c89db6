/*
 * Lists identified printer-class USB interfaces by vendor/product name, keeping those that match
 * any filter pair.
 */
#include "io/enumeration/KxUsbVidPidEnumerator.h"

#include "io/enumeration/KxUsbPrinters.h"

namespace morvane {

namespace {

// A wanted value below 0 or above 0xFFFE, such as -1, matches every id.
bool IdMatches(int32_t wanted, uint16_t id) {
  return wanted < 0 || wanted > 0xFFFE || wanted == id;
}

}  // namespace

bool KxUsbVidPidEnumerator::Accepts(const UsbPrinterInterface &p) const {
  if (filter_.empty()) return true;
  for (const IdPair &pair : filter_)
    if (IdMatches(pair.first, p.vendorId) && IdMatches(pair.second, p.productId)) return true;
  return false;
}

void KxUsbVidPidEnumerator::Collect(KxNameList &list) {
  Collect(list, UsbPrinterClassInterfaces());
}

void KxUsbVidPidEnumerator::Collect(KxNameList &list,
                                    const std::vector<UsbPrinterInterface> &interfaces) const {
  // Interfaces without identified ids are left out even when the filter accepts everything.
  for (const UsbPrinterInterface &p : interfaces)
    if (p.identified && Accepts(p)) list.Add(UsbVidPidName(p));
}

}  // namespace morvane
