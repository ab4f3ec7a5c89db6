#pragma once
#include <string>

// A fake kernel device tree and device-node folder in a temporary folder,
// announced to the SDK through MORVANE_SYSFS_ROOT and MORVANE_DEV_ROOT for
// the life of the object. XDG_CACHE_HOME points into it too, so the SDK's
// per-user settings file is the test's own.
class FakeDeviceTree {
 public:
  FakeDeviceTree();
  ~FakeDeviceTree();
  FakeDeviceTree(const FakeDeviceTree &) = delete;
  FakeDeviceTree &operator=(const FakeDeviceTree &) = delete;

  const std::string &Root() const { return root_; }
  std::string SysPath(const std::string &relative) const { return root_ + "/sys/" + relative; }
  std::string DevPath(const std::string &relative) const { return root_ + "/dev/" + relative; }
  std::string SettingsFile() const { return root_ + "/cache/morvane/morvane.ini"; }

  // A tty of the tty class; with a device link unless withDevice is false,
  // with a "type" attribute when type is not null.
  void AddTty(const std::string &name, bool withDevice = true, const char *type = nullptr);
  // A parallel port of the lp driver.
  void AddParallelPort(const std::string &name);

  struct UsbPrinter {
    std::string node = "lp0";    // the usblp node name
    std::string device = "1-1";  // the USB device's kernel name
    int vendorId = 0x0483, productId = 0x5720;
    int interfaceNumber = 0;
    int interfaces = 1;  // bNumInterfaces of the device
    std::string manufacturer = "Morvane", product = "POS58", serial = "SN0001";
    bool withProduct = true;
    bool withIds = true;
  };
  static UsbPrinter Printer(const std::string &node, const std::string &device,
                            int vendorId = 0x0483, int productId = 0x5720);
  // Interfaces 0 and 1 of one composite device, on nodes node0 and node1.
  struct CompositePrinter {
    UsbPrinter first, second;
  };
  static CompositePrinter Composite(const std::string &node0, const std::string &node1,
                                    const std::string &device);
  // The interface, its device (shared by interfaces with the same device
  // name) and the usbmisc entry; the node itself is made by LinkNode.
  void AddUsbPrinter(const UsbPrinter &printer);

  // A device node (relative to the dev folder) that is a link to target.
  void LinkNode(const std::string &relative, const std::string &target);

  static void WriteText(const std::string &path, const std::string &text);

 private:
  std::string root_;
};
