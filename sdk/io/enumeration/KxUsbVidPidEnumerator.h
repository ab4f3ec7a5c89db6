#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "io/enumeration/KxEnumerator.h"
#include "platform/device_list.h"

namespace morvane {

// USB printers by vendor and product id, as "VID:0x%04X,PID:0x%04X" with
// ",MI:%02d" for an interface of a composite device. An optional filter of
// (vendor id, product id) pairs limits the list; empty, it accepts every
// device.
class KxUsbVidPidEnumerator : public KxEnumerator {
 public:
  using IdPair = std::pair<int32_t, int32_t>;
  // A vendor or product id outside 0-0xFFFE in a pair matches any device.
  void SetFilter(std::vector<IdPair> filter) { filter_ = std::move(filter); }
  bool Accepts(const UsbPrinterInterface &p) const;
  void Collect(KxNameList &list) override;
  // The names of the given interfaces that pass the filter.
  void Collect(KxNameList &list, const std::vector<UsbPrinterInterface> &interfaces) const;

 private:
  std::vector<IdPair> filter_;
};

}  // namespace morvane
