/*
 * Builds a fake sysfs and dev tree under a fresh temporary folder and points the environment at it
 * while the object lives. The Add methods create folders, attribute files and symbolic links
 * shaped like kernel class entries, with each class entry linking back to a folder under devices.
 * Printer and Composite only fill in descriptions, which AddUsbPrinter then lays out.
 */
#include "support/fake_devices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

void MakeFolders(const std::string &path) {
  // Creates each prefix that ends at a slash, then the whole path. Starting at index 1 skips the
  // leading slash, and mkdir errors such as an existing folder are ignored.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    mkdir(part.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

void Link(const std::string &target, const std::string &path) {
  MakeFolders(path.substr(0, path.find_last_of('/')));
  // Removes any earlier entry first, since symlink fails when the path already exists.
  unlink(path.c_str());
  if (symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
}

std::string Hex(int value, int digits) {
  char text[16];
  // Zero-pads in lower-case hex to the given width, e.g. Hex(0x483, 4) gives 0483 and Hex(1, 2)
  // gives 01.
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

}  // namespace

FakeDeviceTree::FakeDeviceTree() {
  char pattern[] = "/tmp/morvane-devtree-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  MakeFolders(root_ + "/sys/class");
  MakeFolders(root_ + "/dev");
  MakeFolders(root_ + "/cache");
  setenv("MORVANE_SYSFS_ROOT", (root_ + "/sys").c_str(), 1);
  setenv("MORVANE_DEV_ROOT", (root_ + "/dev").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
}

FakeDeviceTree::~FakeDeviceTree() {
  unsetenv("MORVANE_SYSFS_ROOT");
  unsetenv("MORVANE_DEV_ROOT");
  unsetenv("XDG_CACHE_HOME");
  // Removes the whole tree through the shell; a failure is only reported, because a destructor
  // must not throw.
  const std::string command = "rm -rf '" + root_ + "'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "could not remove %s\n", root_.c_str());
}

void FakeDeviceTree::WriteText(const std::string &path, const std::string &text) {
  MakeFolders(path.substr(0, path.find_last_of('/')));
  // Each attribute ends with a newline, as kernel attribute files do.
  std::ofstream(path) << text << "\n";
}

void FakeDeviceTree::AddTty(const std::string &name, bool withDevice, const char *type) {
  const std::string tty = SysPath("devices/tty/" + name);
  MakeFolders(tty);
  Link(tty, SysPath("class/tty/" + name));
  if (withDevice) {
    const std::string port = SysPath("devices/platform/port-" + name);
    MakeFolders(port);
    // Without this link the tty has no parent device.
    Link(port, tty + "/device");
  }
  if (type != nullptr) WriteText(tty + "/type", type);
}

void FakeDeviceTree::AddParallelPort(const std::string &name) {
  const std::string port = SysPath("devices/parport0/" + name);
  MakeFolders(port);
  Link(port, SysPath("class/printer/" + name));
}

FakeDeviceTree::UsbPrinter FakeDeviceTree::Printer(const std::string &node,
                                                   const std::string &device, int vendorId,
                                                   int productId) {
  UsbPrinter p;
  p.node = node;
  p.device = device;
  p.vendorId = vendorId;
  p.productId = productId;
  return p;
}

FakeDeviceTree::CompositePrinter FakeDeviceTree::Composite(const std::string &node0,
                                                           const std::string &node1,
                                                           const std::string &device) {
  CompositePrinter c{Printer(node0, device), Printer(node1, device)};
  // Both halves report two interfaces on one device, and the second sits on interface 1. For
  // device 1-1, AddUsbPrinter therefore makes 1-1:1.0 and 1-1:1.1 under one shared device folder.
  c.first.interfaces = c.second.interfaces = 2;
  c.second.interfaceNumber = 1;
  return c;
}

void FakeDeviceTree::AddUsbPrinter(const UsbPrinter &p) {
  const std::string device = SysPath("devices/usb1/" + p.device);
  // The interface folder is named device:config.interface, e.g. 1-1:1.0 for device 1-1 and
  // interfaceNumber 0.
  const std::string interface = device + "/" + p.device + ":1." + std::to_string(p.interfaceNumber);
  MakeFolders(interface);
  if (p.withIds) {
    WriteText(device + "/idVendor", Hex(p.vendorId, 4));
    WriteText(device + "/idProduct", Hex(p.productId, 4));
  }
  WriteText(device + "/bDeviceClass", "00");
  WriteText(device + "/bDeviceSubClass", "00");
  WriteText(device + "/bDeviceProtocol", "00");
  // The kernel pads this one with spaces.
  WriteText(device + "/bNumInterfaces",
            (p.interfaces < 10 ? " " : "") + std::to_string(p.interfaces));
  WriteText(device + "/manufacturer", p.manufacturer);
  if (p.withProduct) WriteText(device + "/product", p.product);
  WriteText(device + "/serial", p.serial);
  WriteText(interface + "/bInterfaceNumber", Hex(p.interfaceNumber, 2));
  const std::string entry = SysPath("devices/usb1/usbmisc/" + p.node);
  MakeFolders(entry);
  // The usbmisc entry links to the interface, whose parent folder holds the device attributes.
  Link(interface, entry + "/device");
  Link(entry, SysPath("class/usbmisc/" + p.node));
}

void FakeDeviceTree::LinkNode(const std::string &relative, const std::string &target) {
  Link(target, DevPath(relative));
}
