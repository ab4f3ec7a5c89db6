// Port enumeration: the list layout and its length rules, the names found
// in a fake device tree, the USB vendor/product filter and host addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "io/enumeration/KxHostIPEnumerator.h"
#include "io/enumeration/KxNameList.h"
#include "io/enumeration/KxUsbPrinters.h"
#include "io/enumeration/KxUsbVidPidEnumerator.h"
#include "morvane.h"
#include "support/fake_devices.h"
#include "support/network_namespace.h"

using namespace morvane;
using morvane::testing_support::NetworkNamespace;

namespace {

// Buffers are pre-filled with this byte so that Shown can tell the bytes a list call wrote from
// the ones it left alone; none of the names in the cases below contain an 'x'.
constexpr char kUntouched = 'x';

// What a list call left in a 64-byte buffer pre-filled with 'x': the bytes up
// to and including the first 'x'-run start, as text with '|' for each zero.
std::string Shown(const char *buffer, size_t size) {
  std::string shown;
  // Stops at the first untouched byte or at the end of the buffer. For example,
  // "COM3\0COM10\0\0xxx…" gives "COM3|COM10||".
  for (size_t i = 0; i < size && buffer[i] != kUntouched; ++i)
    shown += buffer[i] == '\0' ? '|' : buffer[i];
  return shown;
}

// One row of the name-list table. The names are added in this order, bufferSize goes to the
// KxNameList constructor (it may be 0 or negative), count is what Finish returns and required is
// the length it reports.
struct ListCase {
  int row;
  std::vector<std::string> names;
  int bufferSize;
  const char *expected;  // '|' for each zero written
  int count;
  int required;
};

}  // namespace

TEST(NameList, LayoutCountsAndRequiredLength) {
  // The required length counts each name's length plus 2, even though only name, zero and one
  // final zero are written. Rows 0–2: 4+2 + 5+2 = 13, but "COM3|COM10||" is 12 bytes, so 12 still
  // fits both names. Row 3: 11 bytes hold COM3\0 (5) but not COM10\0 (6) plus the final zero. Row
  // 4: COM3\0 plus the final zero needs 6 > 5, so nothing at all is written. Row 6: LONGNAME is
  // skipped, and A and BB fill exactly 6 bytes; required is 10+3+4 = 17.
  const ListCase cases[] = {
      /*0*/ {0, {"COM3", "COM10"}, 0, "", 0, 13},
      /*1*/ {1, {"COM3", "COM10"}, 13, "COM3|COM10||", 2, 13},
      /*2*/ {2, {"COM3", "COM10"}, 12, "COM3|COM10||", 2, 13},
      /*3*/ {3, {"COM3", "COM10"}, 11, "COM3||", 1, 13},
      /*4*/ {4, {"COM3"}, 5, "", 0, 6},
      /*5*/ {5, {"COM3"}, 6, "COM3||", 1, 6},
      /*6*/ {6, {"LONGNAME", "A", "BB"}, 6, "A|BB||", 2, 17},
      /*7*/ {7, {}, 64, "", 0, 0},
      /*8*/ {8, {"", "A"}, 64, "|A||", 2, 5},
      /*9*/ {9, {"COM3"}, -5, "", 0, 6},
  };
  // Row 7 shows that an empty list writes no final zero and needs 0 bytes. In row 8 an empty name
  // still writes its zero and is counted (2+3 = 5). Row 9 treats a negative size like no room.
  for (const ListCase &c : cases) {
    char buffer[64];
    std::memset(buffer, kUntouched, sizeof buffer);
    KxNameList list(buffer, c.bufferSize);
    for (const std::string &name : c.names) list.Add(name);
    // Pre-set to -1 so that a Finish which never stores the length fails the check.
    int32_t required = -1;
    EXPECT_EQ(list.Finish(&required), c.count) << "row " << c.row;
    EXPECT_EQ(required, c.required) << "row " << c.row;
    EXPECT_EQ(Shown(buffer, sizeof buffer), c.expected) << "row " << c.row;
  }
}

// A null buffer takes nothing even though its size claims 100 bytes. Finish accepts a null length
// pointer and can be called again; it still reports 4+2 = 6.
TEST(NameList, NullBufferAndNullRequiredLength) {
  KxNameList list(nullptr, 100);
  list.Add("COM3");
  EXPECT_EQ(list.Finish(nullptr), 0);
  int32_t required = 0;
  EXPECT_EQ(list.Finish(&required), 0);
  EXPECT_EQ(required, 6);
}

// Row 2 shows that hex digits are read in either case and that the MI part is read as decimal (12,
// not 0x12). The interface is -1 when there is no MI part. Row 3 fails because its layout differs
// (22 characters, with the second number starting one place later). Rows 5–7 show that a trailing
// space, three hex digits and a one-digit MI are all rejected.
TEST(UsbNames, ParseVidPidNames) {
  struct Case {
    int row;
    const char *name;
    bool ok;
    int vendor, product, interface;
  } cases[] = {
      /*0*/ {0, "VID:0x0483,PID:0x5720", true, 0x0483, 0x5720, -1},
      /*1*/ {1, "VID:0x0483,PID:0x5720,MI:01", true, 0x0483, 0x5720, 1},
      /*2*/ {2, "VID:0xabcd,PID:0xEF01,MI:12", true, 0xABCD, 0xEF01, 12},
      // Only the number positions are looked at.
      /*3*/ {3, "ABCD0x1234EFGHIJ0x5678", false, 0, 0, 0},
      /*4*/ {4, "ABC:0x1234,XYZ:0x5678", true, 0x1234, 0x5678, -1},
      /*5*/ {5, "VID:0x0483,PID:0x5720 ", false, 0, 0, 0},
      /*6*/ {6, "VID:0x0483,PID:0x572", false, 0, 0, 0},
      /*7*/ {7, "VID:0x0483,PID:0x5720,MI:1", false, 0, 0, 0},
      /*8*/ {8, "", false, 0, 0, 0},
      /*9*/ {9, nullptr, false, 0, 0, 0},
  };
  for (const Case &c : cases) {
    KxUsbVidPidName parsed;
    ASSERT_EQ(ParseUsbVidPidName(c.name, &parsed), c.ok) << "row " << c.row;
    // The parsed fields are only compared for names that parse.
    if (!c.ok) continue;
    EXPECT_EQ(parsed.vendorId, c.vendor) << "row " << c.row;
    EXPECT_EQ(parsed.productId, c.product) << "row " << c.row;
    EXPECT_EQ(parsed.interfaceNumber, c.interface) << "row " << c.row;
  }
}

// Id names use four uppercase hex digits, and ",MI:" with two digits is added only for a composite
// device. An interface of -1 matches any interface. A specific interface matches only a composite
// device with that number. An unidentified interface never matches.
TEST(UsbNames, FormsAndMatching) {
  UsbPrinterInterface p;
  p.identified = true;
  p.vendorId = 0x0483;
  p.productId = 0x5720;
  p.interfaceNumber = 1;
  p.product = "POS58";
  p.serialNumber = "SN9";
  EXPECT_EQ(UsbVidPidName(p), "VID:0x0483,PID:0x5720");
  EXPECT_EQ(UsbProductSerialName(p), "POS58\\SN9");
  EXPECT_TRUE(MatchesUsbVidPid(p, 0x0483, 0x5720, -1));
  EXPECT_FALSE(MatchesUsbVidPid(p, 0x0483, 0x5720, 1));  // not composite: no interface form
  p.composite = true;
  EXPECT_EQ(UsbVidPidName(p), "VID:0x0483,PID:0x5720,MI:01");
  EXPECT_EQ(UsbProductSerialName(p), "POS58\\SN9,MI:01");
  EXPECT_TRUE(MatchesUsbVidPid(p, 0x0483, 0x5720, 1));
  EXPECT_TRUE(MatchesUsbVidPid(p, 0x0483, 0x5720, -1));
  EXPECT_FALSE(MatchesUsbVidPid(p, 0x0483, 0x5720, 0));
  EXPECT_FALSE(MatchesUsbVidPid(p, 0x0483, 0x5721, -1));
  p.identified = false;
  EXPECT_FALSE(MatchesUsbVidPid(p, 0x0483, 0x5720, -1));
}

namespace {

// Runs an enumeration into a 512-byte buffer and splits what it wrote.
template <typename Enum>
std::vector<std::string> Names(Enum enumerate, int *count, int *required, int size = 512) {
  // The buffer is zeroed so that the split below ends at the list's terminating zero. An
  // enumeration given a size below 512 sees only that much room. A listed empty name would also
  // end the split there.
  char buffer[512];
  std::memset(buffer, 0, sizeof buffer);
  *count = enumerate(buffer, size, required);
  std::vector<std::string> names;
  // Each name runs to its zero; the next one starts one byte past it.
  for (const char *p = buffer; *p != '\0'; p += std::strlen(p) + 1) names.push_back(p);
  return names;
}

// Mirrors the list's rule of name length plus 2 per name, for example {"COM3", "COM10"} gives 13.
int RequiredFor(const std::vector<std::string> &names) {
  int sum = 0;
  for (const std::string &n : names) sum += static_cast<int>(n.size()) + 2;
  return sum;
}

class EnumTree : public ::testing::Test {
 protected:
  FakeDeviceTree tree;
};

}  // namespace

// The expected order puts ttyACM2 before ttyACM10, which is numeric rather than byte order. The
// ttys added with false or with "0" as the third argument are not listed.
TEST_F(EnumTree, SerialPortsAreRealTtysInNaturalOrder) {
  tree.AddTty("ttyS0", true, "4");
  tree.AddTty("ttyS1", true, "0");  // a placeholder UART without hardware
  tree.AddTty("ttyUSB0");
  tree.AddTty("ttyACM10");
  tree.AddTty("ttyACM2");
  tree.AddTty("tty1", false);  // a virtual console
  tree.AddTty("ptmx", false);
  const std::vector<std::string> expected = {tree.DevPath("ttyACM2"), tree.DevPath("ttyACM10"),
                                             tree.DevPath("ttyS0"), tree.DevPath("ttyUSB0")};
  int count = 0, required = 0;
  EXPECT_EQ(Names(MV_Port_EnumCom, &count, &required), expected);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(required, RequiredFor(expected));

  // A buffer of size 0 is not touched and still learns the need.
  char untouched[4] = {'x', 'x', 'x', 'x'};
  required = 0;
  // A non-null buffer of size 0 still gets the required length and a count of 0. The call with
  // null buffer and null length pointer below must also just return 0.
  EXPECT_EQ(MV_Port_EnumCom(untouched, 0, &required), 0);
  EXPECT_EQ(required, RequiredFor(expected));
  EXPECT_EQ(std::string(untouched, 4), "xxxx");
  EXPECT_EQ(MV_Port_EnumCom(nullptr, 0, nullptr), 0);
}

TEST_F(EnumTree, ExactFitAndSkippedNames) {
  tree.AddTty("ttyACM0");
  tree.AddTty("ttyS1", true, "4");
  tree.AddTty("ttyS2", true, "4");
  const std::string acm = tree.DevPath("ttyACM0"), s1 = tree.DevPath("ttyS1"),
                    s2 = tree.DevPath("ttyS2");
  // Writing n names takes their lengths, n zeros and one final zero, which is required − n + 1.
  // For three names that is all − 2.
  const int all = RequiredFor({acm, s1, s2});
  int count = 0, required = 0;
  // Three names take their texts, three zeros and the final zero: the
  // required length less 2 is the smallest buffer that receives them all.
  EXPECT_EQ(Names(MV_Port_EnumCom, &count, &required, all - 2),
            (std::vector<std::string>{acm, s1, s2}));
  EXPECT_EQ(count, 3);
  // One byte less drops the last name, yet required still covers all three.
  EXPECT_EQ(Names(MV_Port_EnumCom, &count, &required, all - 3),
            (std::vector<std::string>{acm, s1}));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(required, all);
  // The longer first name is skipped; a shorter one after it still fits.
  EXPECT_EQ(Names(MV_Port_EnumCom, &count, &required, static_cast<int>(s1.size() + 2)),
            (std::vector<std::string>{s1}));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(required, all);
}

TEST_F(EnumTree, ParallelPorts) {
  tree.AddParallelPort("lp1");
  tree.AddParallelPort("lp0");
  int count = 0, required = 0;
  const std::vector<std::string> expected = {tree.DevPath("lp0"), tree.DevPath("lp1")};
  EXPECT_EQ(Names(MV_Port_EnumLpt, &count, &required), expected);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(required, RequiredFor(expected));
}

// Id names come first and paths after. The node without ids gets only a path. The composite
// device's printer is reported with MI:01.
TEST_F(EnumTree, UsbPrintersByIdsThenByPath) {
  // Interface 1 of a composite device whose interface 0 is no printer.
  tree.AddUsbPrinter(FakeDeviceTree::Composite("lp9", "lp0", "1-2").second);
  tree.AddUsbPrinter(FakeDeviceTree::Printer("lp1", "1-3", 0x1FC9, 0x2016));
  FakeDeviceTree::UsbPrinter unknown = FakeDeviceTree::Printer("lp2", "1-4");
  unknown.withIds = false;
  tree.AddUsbPrinter(unknown);
  tree.AddTty("hiddev0");  // not a usblp node, never listed
  const std::vector<std::string> expected = {"VID:0x0483,PID:0x5720,MI:01", "VID:0x1FC9,PID:0x2016",
                                             tree.DevPath("usb/lp0"), tree.DevPath("usb/lp1"),
                                             tree.DevPath("usb/lp2")};
  int count = 0, required = 0;
  EXPECT_EQ(Names(MV_Port_EnumUsb, &count, &required), expected);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(required, RequiredFor(expected));

  // The paths go into the room the id names leave.
  const int idsOnly = RequiredFor({expected[0], expected[1]});
  EXPECT_EQ(Names(MV_Port_EnumUsb, &count, &required, idsOnly),
            (std::vector<std::string>{expected[0], expected[1]}));
  EXPECT_EQ(required, RequiredFor(expected));
}

TEST_F(EnumTree, UsbPathsBeyondTheirThousandBytesAreLeftOut) {
  std::vector<std::string> paths;
  size_t used = 0;
  int fitting = 0;
  // Counts how many node paths, each with its zero, fit in 1000 bytes. The ASSERT makes sure the
  // 40 printers overflow that.
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    const FakeDeviceTree::UsbPrinter p = FakeDeviceTree::Printer("lp" + n, "1-" + n);
    tree.AddUsbPrinter(p);
    const std::string path = tree.DevPath("usb/" + p.node);
    if (used + path.size() + 1 <= 1000) {
      used += path.size() + 1;
      ++fitting;
    }
  }
  ASSERT_LT(fitting, 40);
  EXPECT_EQ(UsbPrinterClassInterfaces().size(), static_cast<size_t>(fitting));
  int required = 0;
  EXPECT_EQ(MV_Port_EnumUsb(nullptr, 0, &required), 0);
  EXPECT_EQ(KxUsbVidPidEnumerator().Enumerate(nullptr, 0, &required), 0);
  // Every printer here carries the default ids seen in the filter test, so each id name is 21
  // characters, and required is fitting × 23.
  EXPECT_EQ(required, fitting * static_cast<int>(std::strlen("VID:0x0483,PID:0x5720") + 2));
}

TEST_F(EnumTree, VidPidFilterList) {
  tree.AddUsbPrinter(FakeDeviceTree::Printer("lp0", "1-1"));
  tree.AddUsbPrinter(FakeDeviceTree::Printer("lp1", "1-5", 0x1FC9, 0x2016));
  struct Case {
    int row;
    std::vector<KxUsbVidPidEnumerator::IdPair> filter;
    std::vector<std::string> names;
  } cases[] = {
      /*0*/ {0, {}, {"VID:0x0483,PID:0x5720", "VID:0x1FC9,PID:0x2016"}},
      /*1*/ {1, {{0x0483, 0x5720}}, {"VID:0x0483,PID:0x5720"}},
      /*2*/ {2, {{0x1FC9, 0xFFFF}}, {"VID:0x1FC9,PID:0x2016"}},
      /*3*/ {3, {{-1, 0x2016}}, {"VID:0x1FC9,PID:0x2016"}},
      /*4*/ {4, {{0x1111, 0x2222}}, {}},
      /*5*/
      {5, {{0x1111, 0x2222}, {0xFFFF, 0xFFFF}}, {"VID:0x0483,PID:0x5720", "VID:0x1FC9,PID:0x2016"}},
  };
  for (const Case &c : cases) {
    KxUsbVidPidEnumerator e;
    e.SetFilter(c.filter);
    int count = 0, required = 0;
    EXPECT_EQ(
        Names([&](char *b, int s, int *r) { return e.Enumerate(b, s, r); }, &count, &required),
        c.names)
        << "row " << c.row;
    EXPECT_EQ(count, static_cast<int>(c.names.size())) << "row " << c.row;
  }
}

namespace {

// What the system says of each IPv4 address, in its order.
struct InterfaceAddress {
  std::string address;
  bool up, loopback;
};

// Returns an empty list if getifaddrs fails. Entries without an address, or that are not IPv4
// (such as the IPv6 link-local ones), are skipped. The texts are copied before the list is freed.
std::vector<InterfaceAddress> SystemIPv4Addresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs *a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr, text,
              sizeof text);
    found.push_back({text, (a->ifa_flags & IFF_UP) != 0, (a->ifa_flags & IFF_LOOPBACK) != 0});
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

// In a namespace of known addresses: two on one interface and one on its
// peer, which are listed; the loopback address, an interface that is down
// and the IPv6 link-local addresses of the up ones, which are not.
TEST(HostIPEnumerator, ListsTheIPv4AddressesOfUpInterfacesButLoopback) {
  NetworkNamespace ns;
  // Skipped, not failed, where a network namespace cannot be made.
  if (!ns.Made()) GTEST_SKIP() << ns.Reason();
  // mv2 gets an address but is never set up, so it stays down. lo is up but is loopback. mv3 has
  // no address.
  for (const char *command :
       {"link set lo up", "link add mv0 type veth peer name mv1", "addr add 10.77.0.1/24 dev mv0",
        "addr add 10.77.9.9/16 dev mv0", "addr add 192.168.77.2/24 dev mv1", "link set mv0 up",
        "link set mv1 up", "link add mv2 type veth peer name mv3", "addr add 10.88.0.1/24 dev mv2"})
    ASSERT_TRUE(ns.Ip(command)) << command;

  std::vector<InterfaceAddress> system;
  std::vector<std::string> listed;
  int count = 0, required = 0;
  // Both the system's list and the enumeration run inside the namespace, so they see the same
  // interfaces.
  ASSERT_TRUE(ns.Run([&] {
    system = SystemIPv4Addresses();
    listed = Names([](char *b, int s, int *r) { return KxHostIPEnumerator().Enumerate(b, s, r); },
                   &count, &required);
  }));

  // The namespace holds what was made, and nothing else.
  std::vector<std::string> all, expected;
  for (const InterfaceAddress &a : system) {
    all.push_back(a.address);
    // Keeps the system's order, which the enumeration must match.
    if (a.up && !a.loopback) expected.push_back(a.address);
  }
  std::sort(all.begin(), all.end());
  // Checks the full sorted set, so any address the setup did not make fails the test before the
  // listing is compared.
  ASSERT_EQ(all, (std::vector<std::string>{"10.77.0.1", "10.77.9.9", "10.88.0.1", "127.0.0.1",
                                           "192.168.77.2"}));
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(listed, expected);  // in the order the system gives them
  EXPECT_EQ(count, 3);
  EXPECT_EQ(required, RequiredFor(expected));
}
