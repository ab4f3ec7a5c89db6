// USB printer and parallel ports on a fake device tree whose nodes are links
// to pseudo-terminals: the three attempts of the USB open, the name forms
// and their matching, the per-user cache, and the parallel port.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "io/transports/KxLptIO_posix.h"
#include "io/transports/KxUsbIO_posix.h"
#include "morvane.h"
#include "support/fake_devices.h"
#include "support/files.h"
#include "support/pty_pair.h"

using namespace morvane;

namespace {

// 64-byte packets: what a write of `text` puts on the wire.
std::vector<uint8_t> Padded(const std::string &text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // Rounds the length up to a whole 64-byte packet with zero fill: "ping" (4 bytes) gives (4 + 63)
  // / 64 * 64 = 64 bytes, 65 bytes give 128, and an empty text stays empty.
  bytes.resize((bytes.size() + 63) / 64 * 64, 0);
  return bytes;
}

// Each test gets a fresh fake tree. Every printer node added under "usb/" is a link to the slave
// side of its own pseudo-terminal, so bytes the library sends can be read back from that
// pseudo-terminal, and bytes written to it come back as replies.
class UsbTree : public ::testing::Test {
 protected:
  // A printer interface whose node leads to a pseudo-terminal of its own.
  PtyPair &Add(FakeDeviceTree::UsbPrinter p) {
    // Each pseudo-terminal sits behind a unique_ptr, so references returned by earlier calls stay
    // valid when the vector grows. The tests hold several of them at once.
    ptys_.push_back(std::make_unique<PtyPair>());
    tree.AddUsbPrinter(p);
    tree.LinkNode("usb/" + p.node, ptys_.back()->SlavePath());
    return *ptys_.back();
  }
  // Writes through the handle and tells which printer's line it reached.
  static bool Reaches(MV_HANDLE h, PtyPair &pty, const std::string &text = "ping") {
    const int n = MV_Port_Write(h, reinterpret_cast<const unsigned char *>(text.data()),
                                static_cast<int>(text.size()), 1000);
    // True only if the write reports every byte and the printer's line shows exactly the padded
    // packet within 500 ms. Because it reads at most 64 bytes, the text can be at most 64 bytes
    // long.
    return n == static_cast<int>(text.size()) && pty.Read(64, 500) == Padded(text);
  }
  // An empty string means nothing has been cached, which the failure tests check.
  std::string Cached() const { return morvane::testing_support::ReadFileText(tree.SettingsFile()); }

  FakeDeviceTree tree;
  std::vector<std::unique_ptr<PtyPair>> ptys_;
};

}  // namespace

TEST_F(UsbTree, VendorProductNameOpensTheFirstMatchAndIsCached) {
  // This printer has other ids, so lp1 is the first device answering to 0483:5720 and lp2 the
  // second.
  Add(FakeDeviceTree::Printer("lp0", "1-1", 0x1111, 0x2222));
  PtyPair &first = Add(FakeDeviceTree::Printer("lp1", "1-2"));
  PtyPair &second = Add(FakeDeviceTree::Printer("lp2", "1-3"));
  MV_HANDLE h = MV_Port_OpenUsb("VID:0x0483,PID:0x5720", 0);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, first));
  // lp2 must receive nothing, not even a single byte, within 50 ms.
  EXPECT_TRUE(second.Read(1, 50).empty());
  EXPECT_EQ(Cached(), "[Port]\nVID:0x0483,PID:0x5720=" + tree.DevPath("usb/lp1") + "\n");
  // Whole packets: a 65-byte write sends 128 bytes and reports 65.
  const std::string long65(65, 'L');
  // A 64-byte write fills exactly one packet and gets no extra padding.
  EXPECT_TRUE(Reaches(h, first, long65.substr(0, 64)));
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>(long65.data()), 65, 1000), 65);
  EXPECT_EQ(first.Read(128, 500), Padded(long65));
  // A write of zero bytes reports 0.
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>(""), 0, 1000), 0);
  // Replies come back through the receive thread.
  ASSERT_TRUE(first.Write({0x10, 0x04, 0x12}));
  unsigned char reply[3] = {};
  EXPECT_EQ(MV_Port_Read(h, reply, 3, 2000), 3);
  EXPECT_EQ(reply[2], 0x12);
  // Setting a baud rate on a USB handle is expected to return 0.
  EXPECT_EQ(MV_Port_SetComBaudrate(h, 9600), 0);
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST_F(UsbTree, InterfaceNumberSelectsWithinACompositeDevice) {
  // The two interfaces share the bus position "2-1". With MI:01 the open selects the second
  // interface; without MI it selects interface zero.
  const auto composite = FakeDeviceTree::Composite("lp0", "lp1", "2-1");
  PtyPair &zero = Add(composite.first);
  PtyPair &one = Add(composite.second);
  PtyPair &plain = Add(FakeDeviceTree::Printer("lp2", "2-2", 0x0483, 0x5721));

  MV_HANDLE h = MV_Proto_OpenUsb("VID:0x0483,PID:0x5720,MI:01");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, one));
  EXPECT_EQ(MV_Port_Close(h), 1);
  h = MV_Proto_OpenUsb("VID:0x0483,PID:0x5720");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, zero));
  EXPECT_EQ(MV_Port_Close(h), 1);
  // A single-interface printer has no interface form.
  EXPECT_EQ(MV_Proto_OpenUsb("VID:0x0483,PID:0x5721,MI:00"), nullptr);
  h = MV_Proto_OpenUsb("VID:0x0483,PID:0x5721");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, plain));
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST_F(UsbTree, NamesOfOtherLengthsOpenNothingByIds) {
  Add(FakeDeviceTree::Printer("lp0", "1-1"));
  // The id form is 21 characters long. This name is 22 characters, and "...0x572" below is 20, so
  // neither is parsed as ids.
  EXPECT_EQ(std::strlen("VID:0x0483,PID:0x5720,"), 22u);
  // Capturing stdout keeps the device list printed by the product/serial attempt out of the test
  // log.
  testing::internal::CaptureStdout();  // the product/serial attempt lists the devices
  EXPECT_EQ(MV_Port_OpenUsb("VID:0x0483,PID:0x5720,", 0), nullptr);
  EXPECT_EQ(MV_Port_OpenUsb("VID:0x0483,PID:0x572", 0), nullptr);
  EXPECT_EQ(MV_Port_OpenUsb("", 0), nullptr);
  EXPECT_EQ(MV_Port_OpenUsb(nullptr, 0), nullptr);
  KxUsbBaseOnVidPidIO_posix io;
  EXPECT_FALSE(io.Open("VID:0x0483,PID:0x5720,"));
  // A failed open leaves no device path behind, and nothing is written to the cache.
  EXPECT_TRUE(io.DevicePath().empty());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Cached(), "");
}

TEST_F(UsbTree, ProductSerialNamesAndTheDeviceList) {
  FakeDeviceTree::UsbPrinter a = FakeDeviceTree::Printer("lp0", "3-1");
  a.serial = "SN1";
  // 0x1FC9 and 0x2016 appear in the device record below as the decimal numbers 8137 and 8214.
  FakeDeviceTree::UsbPrinter b = FakeDeviceTree::Printer("lp1", "3-2", 0x1FC9, 0x2016);
  b.serial = "SN2";
  auto composite = FakeDeviceTree::Composite("lp2", "lp3", "3-3");
  for (FakeDeviceTree::UsbPrinter *c : {&composite.first, &composite.second}) {
    c->product = "POS80";
    c->serial = "SN3";
  }
  FakeDeviceTree::UsbPrinter nameless = FakeDeviceTree::Printer("lp4", "3-4");
  // A device without a product string gets no record. That leaves 4 records: a, b, and both
  // interfaces of the composite.
  nameless.withProduct = false;
  Add(a);
  PtyPair &second = Add(b);
  Add(composite.first);
  PtyPair &composite1 = Add(composite.second);
  Add(nameless);

  testing::internal::CaptureStdout();
  MV_HANDLE h = MV_Port_OpenUsb("POS58\\SN2", 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, second));
  EXPECT_EQ(MV_Port_Close(h), 1);
  EXPECT_NE(Cached().find("POS58\\SN2=" + tree.DevPath("usb/lp1") + "\n"), std::string::npos);
  // One record per interface of a device with a product string.
  const std::string record1 =
      "bDeviceClass 0\r\nbDeviceSubClass 0\r\nbDeviceProtocol 0\r\nidVendor 8137\r\n"
      "idProduct 8214\r\nszManufacturer Morvane\r\nszProduct POS58\r\nszSerialNumber SN2\r\n"
      "szDriverKey 3-2\r\nszDevicePath " +
      tree.DevPath("usb/lp1") + "\r\n\r\n";
  EXPECT_NE(printed.find(record1), std::string::npos) << printed;
  // Each record has exactly one szDevicePath line, so counting them counts the records.
  size_t records = 0;
  for (size_t at = printed.find("szDevicePath"); at != std::string::npos;
       at = printed.find("szDevicePath", at + 1))
    ++records;
  EXPECT_EQ(records, 4u);

  testing::internal::CaptureStdout();
  // The product\serial form also takes MI, here picking the composite's second interface.
  h = MV_Proto_OpenUsb("POS80\\SN3,MI:01");
  testing::internal::GetCapturedStdout();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, composite1));
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST_F(UsbTree, ProductPrefixFallback) {
  // Its product "LABEL40" does not begin the name, so the prefix fallback skips it.
  FakeDeviceTree::UsbPrinter other = FakeDeviceTree::Printer("lp0", "4-1");
  other.product = "LABEL40";
  FakeDeviceTree::UsbPrinter a = FakeDeviceTree::Printer("lp1", "4-2");
  a.serial = "SN1";
  FakeDeviceTree::UsbPrinter b = FakeDeviceTree::Printer("lp2", "4-3");
  b.serial = "SN2";
  Add(other);
  PtyPair &first = Add(a);
  Add(b);
  testing::internal::CaptureStdout();
  // No device has this serial, so the open falls back to the first device whose product begins the
  // name. That is lp1, not lp2, and the result is cached under the full name given.
  MV_HANDLE h = MV_Port_OpenUsb("POS58\\SN-UNKNOWN", 0);
  EXPECT_EQ(MV_Port_OpenUsb("POS5", 0), nullptr);  // the product must begin the name
  testing::internal::GetCapturedStdout();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, first));
  EXPECT_EQ(MV_Port_Close(h), 1);
  EXPECT_EQ(Cached(), "[Port]\nPOS58\\SN-UNKNOWN=" + tree.DevPath("usb/lp1") + "\n");
  // A name that cannot be one "name=path" line opens but is not cached.
  testing::internal::CaptureStdout();
  // The '=' and the newline would break the "name=path" line format, so this name opens but the
  // cache stays unchanged.
  h = MV_Port_OpenUsb("POS58\\SN=1\n[Other]", 0);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Port_Close(h), 1);
  EXPECT_EQ(Cached(), "[Port]\nPOS58\\SN-UNKNOWN=" + tree.DevPath("usb/lp1") + "\n");
}

TEST_F(UsbTree, CachedPathIsTriedFirst) {
  PtyPair &pty = Add(FakeDeviceTree::Printer("lp0", "5-1"));
  MV_HANDLE h = MV_Port_OpenUsb("VID:0x0483,PID:0x5720", 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Port_Close(h), 1);
  // The device no longer answers to those ids, yet the cached path opens.
  FakeDeviceTree::WriteText(tree.SysPath("devices/usb1/5-1/idVendor"), "9999");
  testing::internal::CaptureStdout();
  h = MV_Port_OpenUsb("VID:0x0483,PID:0x5720", 0);
  // Empty output shows that the cached path was used and no device search printed a list.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no search ran
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, pty));
  EXPECT_EQ(MV_Port_Close(h), 1);

  // A name the user mapped by hand; keys ignore letter case.
  FakeDeviceTree::WriteText(tree.SettingsFile(), "[Port]\nKitchen=" + tree.DevPath("usb/lp0"));
  h = MV_Proto_OpenUsb("KITCHEN");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, pty));
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST_F(UsbTree, DevicePathOpensInTheFirstAttemptAndOnlyOnce) {
  PtyPair &pty = Add(FakeDeviceTree::Printer("lp0", "6-1"));
  const std::string path = tree.DevPath("usb/lp0");
  // A device path opens directly and is not cached.
  MV_HANDLE h = MV_Port_OpenUsb(path.c_str(), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Reaches(h, pty));
  EXPECT_EQ(Cached(), "");
  // The device is not shared: neither the path nor a search opens it again.
  testing::internal::CaptureStdout();
  EXPECT_EQ(MV_Port_OpenUsb(path.c_str(), 0), nullptr);
  // The search also fails, because the only matching device is already held open.
  EXPECT_EQ(MV_Port_OpenUsb("VID:0x0483,PID:0x5720", 0), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST_F(UsbTree, EnumeratedNamesOpen) {
  const auto composite = FakeDeviceTree::Composite("lp0", "lp1", "7-1");
  Add(composite.first);
  Add(composite.second);
  char names[1024] = {};
  // The names are consecutive NUL-terminated strings, and the zeroed buffer leaves an empty string
  // after the last one, which ends the loop. The composite's two interfaces yield 4 names.
  ASSERT_EQ(MV_Port_EnumUsb(names, sizeof names, nullptr), 4);
  int opened = 0;
  for (const char *name = names; *name != '\0'; name += std::strlen(name) + 1) {
    MV_HANDLE h = MV_Proto_OpenUsb(name);
    EXPECT_NE(h, nullptr) << name;
    if (h != nullptr) ++opened;
    // Each handle is closed before the next open, since a device opens only once at a time. The
    // close is also reached when the open returned null.
    MV_Port_Close(h);
  }
  EXPECT_EQ(opened, 4);
}

TEST(ParallelPort, WriteOnlyPortOnTheLpDriverNode) {
  FakeDeviceTree tree;
  PtyPair pty;
  tree.AddParallelPort("lp0");
  // The parallel port's node "lp0" links straight to the pseudo-terminal, with no "usb/" prefix.
  tree.LinkNode("lp0", pty.SlavePath());
  char names[256] = {};
  // The single enumerated name, a NUL-terminated string at the start of the buffer, is passed
  // directly to the open.
  ASSERT_EQ(MV_Port_EnumLpt(names, sizeof names, nullptr), 1);
  MV_HANDLE h = MV_Port_OpenLpt(names);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("\x1b@LPT"), 5, 1000), 5);
  EXPECT_EQ(pty.Read(5), std::vector<uint8_t>({0x1b, '@', 'L', 'P', 'T'}));  // no padding
  ASSERT_TRUE(pty.Write({1, 2, 3}));
  unsigned char buffer[3];
  // The handle-level read returns 0, while the transport itself returns -1 below because reading
  // is disabled.
  EXPECT_EQ(MV_Port_Read(h, buffer, 3, 100), 0);  // nothing is ever received
  EXPECT_EQ(MV_Port_OpenLpt(names), nullptr);     // not shared
  EXPECT_EQ(MV_Port_Close(h), 1);

  KxLptIO_posix io;
  ASSERT_TRUE(io.Open(names));
  EXPECT_TRUE(io.IsReadDisabled());
  EXPECT_EQ(io.Read(buffer, 3, 100), -1);
  io.Close();
  // A path that does not exist fails to open, as does a null name.
  EXPECT_FALSE(io.Open("/nonexistent-morvane/lp0"));
  EXPECT_EQ(MV_Port_OpenLpt(nullptr), nullptr);
}
