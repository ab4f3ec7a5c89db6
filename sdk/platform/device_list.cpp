/*
 * Lists device nodes found through sysfs. Serial ports come from the tty class and parallel ports
 * from the printer class. USB printer interfaces come from usbmisc, together with the attributes
 * of the USB device each belongs to. Every path is built from SysfsRoot and DevRoot, and each list
 * holds one entry per sysfs name that passes its filter.
 */
#include "platform/device_list.h"

#include <climits>
#include <cstdlib>

#include "platform/sysfs.h"

namespace morvane {

namespace {

// "lp" followed by digits only: usbmisc also holds other drivers' nodes.
bool IsUsblpNode(const std::string &name) {
  // "lp0" and "lp12" pass; "lp" alone and "lpa" do not.
  if (name.size() < 3 || name.compare(0, 2, "lp") != 0) return false;
  return name.find_first_not_of("0123456789", 2) == std::string::npos;
}

std::string BaseName(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> SerialDevicePaths() {
  std::vector<std::string> paths;
  const std::string ttyClass = SysfsRoot() + "/class/tty/";
  const std::string dev = DevRoot() + "/";
  for (const std::string &name : ListFolder(ttyClass)) {
    const std::string tty = ttyClass + name;
    if (!PathExists(tty + "/device")) continue;                     // virtual consoles, ptys
    // Only a type that reads as 0 drops the port.
    if (ReadNumberAttribute(tty + "/type", 10, -1) == 0) continue;  // PORT_UNKNOWN
    paths.push_back(dev + name);
  }
  return paths;
}

std::vector<std::string> ParallelDevicePaths() {
  std::vector<std::string> paths;
  const std::string dev = DevRoot() + "/";
  for (const std::string &name : ListFolder(SysfsRoot() + "/class/printer"))
    paths.push_back(dev + name);
  return paths;
}

std::vector<UsbPrinterInterface> UsbPrinterInterfaces() {
  std::vector<UsbPrinterInterface> list;
  const std::string usbmisc = SysfsRoot() + "/class/usbmisc/";
  for (const std::string &name : ListFolder(usbmisc)) {
    if (!IsUsblpNode(name)) continue;
    UsbPrinterInterface p;
    p.devicePath = DevRoot() + "/usb/" + name;
    // The node's device is the interface; its parent is the USB device.
    const std::string interface = usbmisc + name + "/device";
    // Path lookup follows the device link before applying "..", so this names the USB device
    // directory above the interface.
    const std::string device = interface + "/..";
    p.interfaceNumber =
        static_cast<int32_t>(ReadNumberAttribute(interface + "/bInterfaceNumber", 16, -1));
    const long vendor = ReadNumberAttribute(device + "/idVendor", 16, -1);
    const long product = ReadNumberAttribute(device + "/idProduct", 16, -1);
    // A value outside 0..0xFFFF, such as -1, leaves identified false and does not set the ids
    // here.
    p.identified = vendor >= 0 && vendor <= 0xFFFF && product >= 0 && product <= 0xFFFF;
    if (p.identified) {
      p.vendorId = static_cast<uint16_t>(vendor);
      p.productId = static_cast<uint16_t>(product);
    }
    p.deviceClass = static_cast<uint8_t>(ReadNumberAttribute(device + "/bDeviceClass", 16, 0));
    p.deviceSubClass =
        static_cast<uint8_t>(ReadNumberAttribute(device + "/bDeviceSubClass", 16, 0));
    p.deviceProtocol =
        static_cast<uint8_t>(ReadNumberAttribute(device + "/bDeviceProtocol", 16, 0));
    ReadAttribute(device + "/manufacturer", &p.manufacturer);
    ReadAttribute(device + "/product", &p.product);
    ReadAttribute(device + "/serial", &p.serialNumber);
    // More than one interface marks the device as composite.
    p.composite = ReadNumberAttribute(device + "/bNumInterfaces", 10, 1) > 1;
    char resolved[PATH_MAX];
    // realpath resolves the links and the "..", so the name is the USB device's own sysfs
    // directory rather than "..". deviceName is left untouched when resolution fails.
    if (realpath(device.c_str(), resolved) != nullptr) p.deviceName = BaseName(resolved);
    list.push_back(p);
  }
  return list;
}

}  // namespace morvane
