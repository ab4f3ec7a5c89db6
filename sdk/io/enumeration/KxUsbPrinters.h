#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device_list.h"

namespace morvane {

// A USB printer named by vendor and product id, and by interface number when
// the name carries one (-1 otherwise).
struct KxUsbVidPidName {
  int32_t vendorId = 0, productId = 0, interfaceNumber = -1;
};

// Reads "VID:0x%04X,PID:0x%04X" (exactly 21 characters) or the same with
// ",MI:%02d" (exactly 27): the hexadecimal numbers in characters 4-9 and
// 15-20 and the decimal one in characters 25-26; the other characters are
// not looked at. False for any other length.
bool ParseUsbVidPidName(const char *name, KxUsbVidPidName *out);
// The name the enumeration gives an interface; with ",MI:%02d" for an
// interface of a composite device.
std::string UsbVidPidName(const UsbPrinterInterface &p);
// "product\serial", with ",MI:%02d" for an interface of a composite device.
std::string UsbProductSerialName(const UsbPrinterInterface &p);
// The interface has these ids and, when interfaceNumber is not negative,
// belongs to a composite device and has that number.
bool MatchesUsbVidPid(const UsbPrinterInterface &p, int32_t vendorId, int32_t productId,
                      int32_t interfaceNumber);

// The printer-class interfaces as the vendor/product search and the USB
// enumeration see them: their paths must fit, one zero after each, in 1000
// bytes; a path that does not fit is skipped.
std::vector<UsbPrinterInterface> UsbPrinterClassInterfaces();

// The USB device list of the product/serial-number search: the interfaces
// of devices that report a product string, at most 256. Building it writes
// "[kxusbview]" lines to the debug output and each record to standard
// output.
std::vector<UsbPrinterInterface> UsbDeviceList();

}  // namespace morvane
