#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

// Device paths of the serial ports present: every tty of the kernel's tty
// class that has a device behind it; a UART port whose type is unknown (the
// 8250 driver registers such placeholders for absent hardware) is left out.
// Full paths under DevRoot(), in natural order.
std::vector<std::string> SerialDevicePaths();

// Device paths of the parallel printer ports of the lp driver, in natural
// order.
std::vector<std::string> ParallelDevicePaths();

// One printer-class interface bound to the usblp driver, identified through
// its USB device.
struct UsbPrinterInterface {
  std::string devicePath;   // DevRoot()/usb/lpN
  bool identified = false;  // vendor and product ids were found
  uint16_t vendorId = 0, productId = 0;
  uint8_t deviceClass = 0, deviceSubClass = 0, deviceProtocol = 0;
  std::string manufacturer, product, serialNumber;
  std::string deviceName;  // the USB device's kernel name, such as "1-1.4"
  int32_t interfaceNumber = -1;
  // The active configuration has more than one interface.
  bool composite = false;
};

// Every usblp interface, in natural order of its node name.
std::vector<UsbPrinterInterface> UsbPrinterInterfaces();

}  // namespace morvane
