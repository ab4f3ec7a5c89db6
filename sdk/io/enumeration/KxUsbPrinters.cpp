/*
 * Writes and parses the text names of USB printer interfaces, and picks the interface records that
 * the two USB searches use. A name holds either hexadecimal vendor and product ids or product and
 * serial text. Either form gets an interface number for a composite device. ParseUsbVidPidName
 * reads back the fixed character positions that UsbVidPidName writes.
 */
#include "io/enumeration/KxUsbPrinters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug.h"

namespace morvane {

namespace {

constexpr size_t kPathListBytes = 1000;  // the printer-class path buffer
constexpr size_t kDeviceListRecords = 256;

// Callers copy 6 or 2 characters into the zeroed 8-byte part, so strtol always finds a terminating
// zero; base 16 also accepts the 0x prefix.
long NumberAt(const char *name, size_t first, size_t count, int base) {
  char part[8] = {};
  std::memcpy(part, name + first, count);
  return std::strtol(part, nullptr, base);
}

std::string InterfaceSuffix(const UsbPrinterInterface &p) {
  if (!p.composite) return {};
  char text[24];
  std::snprintf(text, sizeof text, ",MI:%02d", p.interfaceNumber);
  return text;
}

}  // namespace

bool ParseUsbVidPidName(const char *name, KxUsbVidPidName *out) {
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  if (length != 21 && length != 27) return false;
  out->vendorId = static_cast<int32_t>(NumberAt(name, 4, 6, 16));
  out->productId = static_cast<int32_t>(NumberAt(name, 15, 6, 16));
  // A 21-character name leaves interfaceNumber at -1, the value MatchesUsbVidPid takes as any
  // interface.
  out->interfaceNumber = length == 27 ? static_cast<int32_t>(NumberAt(name, 25, 2, 10)) : -1;
  return true;
}

std::string UsbVidPidName(const UsbPrinterInterface &p) {
  char text[32];
  std::snprintf(text, sizeof text, "VID:0x%04X,PID:0x%04X", p.vendorId, p.productId);
  return text + InterfaceSuffix(p);
}

std::string UsbProductSerialName(const UsbPrinterInterface &p) {
  return p.product + "\\" + p.serialNumber + InterfaceSuffix(p);
}

bool MatchesUsbVidPid(const UsbPrinterInterface &p, int32_t vendorId, int32_t productId,
                      int32_t interfaceNumber) {
  if (!p.identified || p.vendorId != vendorId || p.productId != productId) return false;
  // A name that carries an interface number never matches an interface of a non-composite device.
  return interfaceNumber < 0 || (p.composite && p.interfaceNumber == interfaceNumber);
}

std::vector<UsbPrinterInterface> UsbPrinterClassInterfaces() {
  std::vector<UsbPrinterInterface> fitting;
  size_t used = 0;
  for (UsbPrinterInterface &p : UsbPrinterInterfaces()) {
    // A path that does not fit takes no room. At 990 bytes used, a 10-character path (990 + 11 >
    // 1000) is skipped, and a later 9-character one fits exactly.
    if (used + p.devicePath.size() + 1 > kPathListBytes) continue;
    used += p.devicePath.size() + 1;
    fitting.push_back(std::move(p));
  }
  return fitting;
}

std::vector<UsbPrinterInterface> UsbDeviceList() {
  std::vector<UsbPrinterInterface> list;
  for (UsbPrinterInterface &p : UsbPrinterInterfaces()) {
    // This is checked before each interface, so interfaces past the 256th are neither logged nor
    // kept; those skipped for an empty product do not count.
    if (list.size() == kDeviceListRecords) break;
    if (p.product.empty()) continue;
    DebugPrint("[kxusbview] Manufacturer:%s", p.manufacturer.c_str());
    DebugPrint("[kxusbview] Product:%s", p.product.c_str());
    DebugPrint("[kxusbview] SerialNumber:%s", p.serialNumber.c_str());
    DebugPrint("[kxusbview] DriverKey:%s", p.deviceName.c_str());
    DebugPrint("[kxusbview] DevicePath:%s", p.devicePath.c_str());
    list.push_back(std::move(p));
  }
  for (const UsbPrinterInterface &p : list) {
    std::printf("bDeviceClass %d\r\n", p.deviceClass);
    std::printf("bDeviceSubClass %d\r\n", p.deviceSubClass);
    std::printf("bDeviceProtocol %d\r\n", p.deviceProtocol);
    std::printf("idVendor %d\r\n", p.vendorId);
    std::printf("idProduct %d\r\n", p.productId);
    std::printf("szManufacturer %s\r\n", p.manufacturer.c_str());
    std::printf("szProduct %s\r\n", p.product.c_str());
    std::printf("szSerialNumber %s\r\n", p.serialNumber.c_str());
    std::printf("szDriverKey %s\r\n", p.deviceName.c_str());
    std::printf("szDevicePath %s\r\n", p.devicePath.c_str());
    std::printf("\r\n");
  }
  // Flushed so the printf records reach standard output before the list is returned.
  std::fflush(stdout);
  return list;
}

}  // namespace morvane
