/*
 * Opens usblp nodes read-write in three ways: by the path as given, by the first printer-class
 * interface matching the ids, or by product-and-serial name. Each open resets state first, and
 * devicePath_ records only a node found by a search.
 */
#include "io/transports/KxUsbIO_posix.h"

#include <fcntl.h>

#include <vector>

#include "io/enumeration/KxUsbPrinters.h"

namespace morvane {

bool KxUsbNode_posix::OpenNode(const std::string &path) { return OpenDevice(path, O_RDWR, kChunk); }

bool KxUsbIO_posix::Open(const char *name) {
  ResetState();
  return name != nullptr && OpenNode(name);
}

bool KxUsbBaseOnVidPidIO_posix::Open(int32_t vendorId, int32_t productId, int32_t interfaceNumber) {
  ResetState();
  devicePath_.clear();
  for (const UsbPrinterInterface &p : UsbPrinterClassInterfaces()) {
    if (!MatchesUsbVidPid(p, vendorId, productId, interfaceNumber)) continue;
    // Only the first match is tried. A node that will not open ends the search, and IsOpened then
    // reports false.
    if (OpenNode(p.devicePath)) devicePath_ = p.devicePath;
    break;
  }
  return IsOpened();
}

bool KxUsbProductSerialNumberIO_posix::Open(const char *name) {
  ResetState();
  devicePath_.clear();
  if (name == nullptr) return false;
  const std::string wanted = name;
  const std::vector<UsbPrinterInterface> devices = UsbDeviceList();
  const UsbPrinterInterface *chosen = nullptr;
  for (const UsbPrinterInterface &p : devices) {
    if (UsbProductSerialName(p) == wanted) {
      chosen = &p;
      break;
    }
  }
  // A product string that begins the wanted name matches it, so an empty product string matches
  // any name.
  for (size_t i = 0; chosen == nullptr && i < devices.size(); ++i)
    if (wanted.compare(0, devices[i].product.size(), devices[i].product) == 0) chosen = &devices[i];
  if (!OpenNode(chosen != nullptr ? chosen->devicePath : wanted)) return false;
  if (chosen != nullptr) devicePath_ = chosen->devicePath;
  return true;
}

}  // namespace morvane
