// Serial ports over pseudo-terminals: the line settings, the open's
// attempts and exclusivity, traffic, rate changes and a device that goes
// away.
#include <gtest/gtest.h>
#include <termios.h>  // flag values to check the composed line against

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "io/transports/KxComIO_posix.h"
#include "io/transports/KxComSettings.h"
#include "io/transports/serial_line_posix.h"
#include "morvane.h"
#include "platform/clock.h"
#include "support/bytes.h"
#include "support/fake_devices.h"
#include "support/pty_pair.h"
#include "support/wait.h"

using namespace morvane;
using morvane::testing_support::Eventually;
using morvane::testing_support::Pattern;
using morvane::testing_support::Text;

namespace {

// BOTHER of <asm/termbits.h>: the rate is in the speed fields.
constexpr uint32_t kBother = 0010000;
// Far above any wait of these tests: only a hang goes beyond it.
constexpr uint64_t kHangMs = 10000;

// Reads back the settings the kernel holds for the line through the master side, so each check
// sees what the open applied and not what was asked. A failed read counts as a test failure, and
// the default-constructed flags are returned.
KxSerialLineFlags LineOf(const PtyPair &pty) {
  KxSerialLineFlags flags;
  EXPECT_TRUE(SerialLineFlagsOf(pty.Master(), &flags));
  return flags;
}

// Asks for count bytes within timeout ms and trims the buffer to what arrived. Zero or a negative
// result gives an empty vector, so a comparison fails plainly: for example, with count 3000 and n
// 1200, 1200 bytes come back.
std::vector<uint8_t> ReadHandle(MV_HANDLE h, int count, unsigned timeout = 2000) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  const int n = MV_Port_Read(h, bytes.data(), count, timeout);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

}  // namespace

// Raw settings go through Normalized and then SerialLineCompose. As the table reads: parity codes
// 0 to 4 give none, odd, even, mark and space; stop code 0 gives one stop bit, 1 and 2 give two;
// flow 1 sets IXON, 2 sets CRTSCTS, and 3 and 4 set neither. Rows 13 to 15 (four data bits, a zero
// rate and a negative rate) make the compose fail.
TEST(SerialLine, ComposedFlagsFollowTheSettings) {
  // Every parity bit of cflag. A single masked comparison checks both the bits a row expects and
  // that no other parity bit slips in.
  constexpr uint32_t kParityBits = PARENB | PARODD | CMSPAR;
  struct Case {
    // The row repeats its index so that each failure message names its case.
    int row;
    int32_t rate, dataBits, parity, stopBits, flow;
    bool ok;
    uint32_t size, parityBits;
    bool twoStops, rtscts, ixon;
  } cases[] = {
      /*0*/ {0, 9600, 8, 0, 0, 0, true, CS8, 0, false, false, false},
      /*1*/ {1, 9600, 7, 1, 0, 0, true, CS7, PARENB | PARODD, false, false, false},
      /*2*/ {2, 9600, 6, 2, 0, 0, true, CS6, PARENB, false, false, false},
      /*3*/ {3, 9600, 5, 3, 0, 0, true, CS5, PARENB | PARODD | CMSPAR, false, false, false},
      /*4*/ {4, 9600, 8, 4, 0, 0, true, CS8, PARENB | CMSPAR, false, false, false},
      // Out of range: 8 data bits, no parity, one stop bit.
      /*5*/ {5, 115200, 9, 7, 5, 0, true, CS8, 0, false, false, false},
      /*6*/ {6, 115200, -1, -1, -1, -1, true, CS8, 0, false, false, false},
      // One and a half stop bits have no Linux form: two.
      /*7*/ {7, 9600, 8, 0, 1, 0, true, CS8, 0, true, false, false},
      /*8*/ {8, 9600, 8, 0, 2, 0, true, CS8, 0, true, false, false},
      /*9*/ {9, 9600, 8, 0, 0, 1, true, CS8, 0, false, false, true},
      /*10*/ {10, 9600, 8, 0, 0, 2, true, CS8, 0, false, true, false},
      // DSR flow control has no Linux form: none.
      /*11*/ {11, 9600, 8, 0, 0, 3, true, CS8, 0, false, false, false},
      /*12*/ {12, 9600, 8, 0, 0, 4, true, CS8, 0, false, false, false},
      /*13*/ {13, 9600, 4, 0, 0, 0, false, 0, 0, false, false, false},
      /*14*/ {14, 0, 8, 0, 0, 0, false, 0, 0, false, false, false},
      /*15*/ {15, -9600, 8, 0, 0, 0, false, 0, 0, false, false, false},
  };
  for (const Case &c : cases) {
    const KxComSettings s =
        KxComSettings::Normalized(c.rate, c.dataBits, c.parity, c.stopBits, c.flow);
    KxSerialLineFlags f;
    ASSERT_EQ(SerialLineCompose(s, &f), c.ok) << "row " << c.row;
    // A failed compose leaves no flags worth checking.
    if (!c.ok) continue;
    EXPECT_EQ(f.cflag & CSIZE, c.size) << "row " << c.row;
    EXPECT_EQ(f.cflag & kParityBits, c.parityBits) << "row " << c.row;
    EXPECT_EQ((f.cflag & CSTOPB) != 0, c.twoStops) << "row " << c.row;
    EXPECT_EQ((f.cflag & CRTSCTS) != 0, c.rtscts) << "row " << c.row;
    EXPECT_EQ((f.iflag & IXON) != 0, c.ixon) << "row " << c.row;
    EXPECT_EQ((f.iflag & IXOFF) != 0, false) << "row " << c.row;  // output only
    // Input parity checking is on exactly when some parity bit is set, including mark and space.
    EXPECT_EQ((f.iflag & INPCK) != 0, c.parityBits != 0) << "row " << c.row;
    // Raw and binary, whatever the settings.
    EXPECT_EQ(f.cflag & (CREAD | CLOCAL), static_cast<uint32_t>(CREAD | CLOCAL)) << "row " << c.row;
    EXPECT_EQ(f.iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXANY), 0u) << "row " << c.row;
    EXPECT_EQ(f.oflag, 0u) << "row " << c.row;
    EXPECT_EQ(f.lflag, 0u) << "row " << c.row;
    // With vmin 0, a read does not wait for a minimum count of bytes.
    EXPECT_EQ(f.vmin, 0) << "row " << c.row;
    // The start and stop characters are the usual DC1 and DC3, whatever flow mode a row has.
    EXPECT_EQ(f.vstart, 0x11) << "row " << c.row;
    EXPECT_EQ(f.vstop, 0x13) << "row " << c.row;
    // Every rate, even a standard one like 9600, goes through BOTHER with the exact number in both
    // speed fields, not through a fixed speed constant.
    EXPECT_EQ(f.cflag & CBAUD, kBother) << "row " << c.row;
    EXPECT_EQ(f.ospeed, static_cast<uint32_t>(c.rate)) << "row " << c.row;
    EXPECT_EQ(f.ispeed, static_cast<uint32_t>(c.rate)) << "row " << c.row;
  }
}

TEST(SerialLine, WriteTimeOutPerByte) {
  // 1000 / (rate / 10 + 1) + 1 ms per byte, on top of 2000 ms.
  const struct {
    int32_t rate;
    uint32_t perByte;
  } cases[] = {{115200, 1}, {9600, 2}, {4800, 3}, {1200, 9}, {1500000, 1}, {100, 91}, {0, 0}};
  for (const auto &c : cases) EXPECT_EQ(KxComSettings::WriteMsPerByte(c.rate), c.perByte) << c.rate;
  EXPECT_EQ(KxComSettings::kWriteConstantMs, 2000u);
}

// The same pseudo-terminal is reopened once per rate. Each port is closed before the next open,
// because a second open fails while one is open.
TEST(SerialPort, EveryOfferedRateReachesTheLine) {
  PtyPair pty;
  for (int32_t rate :
       {1200,   2400,   4800,   9600,   14400,  19200,  38400,  56000,   57600,   115200,
        128000, 230400, 256000, 460800, 500000, 750000, 921600, 1000000, 1125000, 1500000}) {
    KxComIO_posix io;
    ASSERT_TRUE(io.Open(pty.SlavePath().c_str(), rate, 8, 0, 0, 0)) << rate;
    EXPECT_EQ(LineOf(pty).ospeed, static_cast<uint32_t>(rate));
    io.Close();
  }
}

TEST(SerialPort, OutOfRangeSettingsOpenAs8N1) {
  PtyPair pty;
  // Data bits 9, parity 7 and stop code 5 are all out of range, like row 5 of the compose table.
  MV_HANDLE h = MV_Port_OpenCom(pty.SlavePath().c_str(), 115200, 9, 7, 5, 0, 0);
  ASSERT_NE(h, nullptr);
  const KxSerialLineFlags f = LineOf(pty);
  // A pseudo-terminal always reports CS8 without PARENB; the parity kind
  // and the stop bits survive.
  EXPECT_EQ(f.cflag & (CSIZE | PARODD | CMSPAR | CSTOPB), static_cast<uint32_t>(CS8));
  EXPECT_EQ(f.ospeed, 115200u);
  EXPECT_EQ(MV_Port_Close(h), 1);

  // Parity 3 is mark, stop code 1 is composed as two stop bits, and flow 1 sets IXON. Mark shows
  // up as PARODD and CMSPAR, since the pseudo-terminal drops PARENB.
  h = MV_Port_OpenCom(pty.SlavePath().c_str(), 9600, 8, 3, 1, 1, 0);
  ASSERT_NE(h, nullptr);
  const KxSerialLineFlags mark = LineOf(pty);
  EXPECT_EQ(mark.cflag & (PARODD | CMSPAR | CSTOPB),
            static_cast<uint32_t>(PARODD | CMSPAR | CSTOPB));
  EXPECT_NE(mark.iflag & IXON, 0u);
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST(SerialPort, TrafficBothWays) {
  PtyPair pty;
  MV_HANDLE h = MV_Port_OpenCom(pty.SlavePath().c_str(), 115200, 8, 0, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Port_IsOpened(h), 1);
  EXPECT_EQ(MV_Port_Available(h), 0);
  // The eight bytes hold an escape and a newline, bytes that output processing would change, for
  // example by turning the newline into CR LF.
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("\x1b@hello\n"), 8, 1000), 8);
  EXPECT_EQ(pty.Read(8), Text("\x1b@hello\n"));  // no output processing
  // ReadHandle must gather all 3000 bytes within its default 2000 ms.
  const std::vector<uint8_t> reply = Pattern(3000);
  ASSERT_TRUE(pty.Write(reply));
  EXPECT_EQ(ReadHandle(h, 3000), reply);  // every byte value, unchanged
  EXPECT_EQ(MV_Port_Close(h), 1);
}

// A name with no slash is looked up in the device tree. Anything with a slash, absolute or
// relative like "pts/3", is kept as it is.
TEST(SerialPort, NameWithoutFolderIsADeviceName) {
  FakeDeviceTree tree;
  PtyPair pty;
  tree.LinkNode("ttyMV7", pty.SlavePath());
  EXPECT_EQ(KxComIO_posix::DevicePathFor("ttyMV7"), tree.DevPath("ttyMV7"));
  EXPECT_EQ(KxComIO_posix::DevicePathFor("/dev/ttyS0"), "/dev/ttyS0");
  EXPECT_EQ(KxComIO_posix::DevicePathFor("pts/3"), "pts/3");
  // The bare name resolves through the linked node in the fake tree to the pseudo-terminal.
  MV_HANDLE h = MV_Proto_OpenCom("ttyMV7", 9600, 8, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("x"), 1, 1000), 1);
  EXPECT_EQ(pty.Read(1), Text("x"));
  EXPECT_EQ(MV_Port_Close(h), 1);
}

namespace {
// Shared between the test and the thread that raises open-failed events. The count is atomic so it
// can be polled; name is guarded by the mutex.
struct OpenFailures {
  std::atomic<int> count{0};
  std::string name;
  std::mutex mutex;
};
// Only calls with a null handle, which are failures, are recorded. The last name is kept and the
// calls are counted.
void CountOpenFailed(MV_HANDLE handle, const char *name, void *user) {
  auto *f = static_cast<OpenFailures *>(user);
  if (handle != nullptr) return;
  std::lock_guard<std::mutex> lock(f->mutex);
  f->name = name;
  ++f->count;
}
}  // namespace

TEST(SerialPort, MissingPortFailsAfterItsAttempts) {
  OpenFailures failures;
  // The hook keeps a pointer to the local failures, so it must be removed before the test returns.
  ASSERT_EQ(MV_Port_AddOnPortOpenFailedEvent(&CountOpenFailed, &failures), 1);
  const char *missing = "/nonexistent-morvane/ttyS9";
  const uint64_t start = NowMs();
  EXPECT_EQ(MV_Port_OpenCom(missing, 9600, 8, 0, 0, 0, 0), nullptr);
  // Three attempts with a pause after each; only a hang is caught here.
  EXPECT_LT(NowMs() - start, kHangMs);
  // The event may come from another thread. Exactly one event is expected for the whole open, not
  // one per attempt.
  EXPECT_TRUE(Eventually([&] { return failures.count.load() == 1; }));
  {
    std::lock_guard<std::mutex> lock(failures.mutex);
    EXPECT_EQ(failures.name, missing);
  }
  // Removed here, before failures goes out of scope, so no later event can reach a dead object.
  EXPECT_EQ(MV_Port_RemoveOnPortOpenFailedEvent(&CountOpenFailed), 1);
  // A null name fails the open; the hook is no longer registered to see it.
  EXPECT_EQ(MV_Proto_OpenCom(nullptr, 9600, 8, 0, 0), nullptr);
}

// Exclusivity holds only while a port is open: after the first one closes, the same device opens
// again.
TEST(SerialPort, SecondOpenFailsWhileTheFirstIsOpen) {
  PtyPair pty;
  MV_HANDLE first = MV_Port_OpenCom(pty.SlavePath().c_str(), 9600, 8, 0, 0, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(MV_Proto_OpenCom(pty.SlavePath().c_str(), 9600, 8, 0, 0), nullptr);
  EXPECT_EQ(MV_Port_Close(first), 1);
  MV_HANDLE again = MV_Proto_OpenCom(pty.SlavePath().c_str(), 9600, 8, 0, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(MV_Port_Close(again), 1);
}

TEST(SerialPort, RateChangeMidSession) {
  PtyPair pty;
  // Parity 2 is even and stop code 2 is two stop bits, so a check after the rate change can show
  // they survived.
  MV_HANDLE h = MV_Port_OpenCom(pty.SlavePath().c_str(), 9600, 8, 2, 2, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("ab"), 2, 1000), 2);
  EXPECT_EQ(pty.Read(2), Text("ab"));
  // SetComBaudrate reports 1 on success and 0 on refusal.
  EXPECT_EQ(MV_Port_SetComBaudrate(h, 1125000), 1);
  const KxSerialLineFlags after = LineOf(pty);
  EXPECT_EQ(after.ospeed, 1125000u);
  EXPECT_EQ(after.ispeed, 1125000u);
  EXPECT_NE(after.cflag & CSTOPB, 0u);  // the other settings stay
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("cd"), 2, 1000), 2);
  EXPECT_EQ(pty.Read(2), Text("cd"));
  ASSERT_TRUE(pty.Write(Text("ef")));
  EXPECT_EQ(ReadHandle(h, 2), Text("ef"));
  // A rate of 0 is refused, and the line keeps its previous speed.
  EXPECT_EQ(MV_Port_SetComBaudrate(h, 0), 0);
  EXPECT_EQ(LineOf(pty).ospeed, 1125000u);
  EXPECT_EQ(MV_Port_Close(h), 1);
  EXPECT_EQ(MV_Port_SetComBaudrate(h, 9600), 0);  // closed handle
  EXPECT_EQ(MV_Port_SetComBaudrate(nullptr, 9600), 0);
  // A memory buffer port has no line, so the rate change is refused.
  MV_HANDLE memory = MV_Port_OpenMemoryBuffer(16);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(MV_Port_SetComBaudrate(memory, 9600), 0);
  EXPECT_EQ(MV_Port_Close(memory), 1);
}

TEST(SerialPort, LineTimeOutBoundsAStalledWrite) {
  PtyPair pty;  // nobody reads the master: the line fills up
  KxComIO_posix io;
  ASSERT_TRUE(io.Open(pty.SlavePath().c_str(), 1200, 8, 0, 0, 0));
  // One MiB, far more than the pseudo-terminal can buffer while the master goes unread.
  std::vector<uint8_t> flood(1 << 20, 0x55);
  // The caller's 300 ms ends the first write part way, with a partial count.
  const int32_t taken = io.Write(flood.data(), static_cast<int32_t>(flood.size()), 300);
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, static_cast<int32_t>(flood.size()));
  // The caller allows a minute; the line's own limit (2000 ms + 9 ms per
  // byte at 1200 baud) ends the write with nothing sent.
  const uint64_t start = NowMs();
  // For one byte the line's own limit is 2000 + 9 = 2009 ms, well under kHangMs.
  EXPECT_EQ(io.Write(flood.data(), 1, 60000), 0);
  EXPECT_LT(NowMs() - start, kHangMs);
  io.Close();
}

namespace {
// Counts closed events for one handle only. The handle is set after the open, and the count is
// atomic because the port's thread bumps it.
struct ClosedCount {
  MV_HANDLE handle = nullptr;
  std::atomic<int> count{0};
};
// Ignores closed events for any other handle.
void CountClosed(MV_HANDLE handle, void *user) {
  auto *c = static_cast<ClosedCount *>(user);
  if (handle == c->handle) ++c->count;
}
// Callback for the transport object itself; its context is the counter.
void CountPortClosed(void *context) { ++*static_cast<std::atomic<int> *>(context); }
}  // namespace

TEST(SerialPort, DeviceGoneFaultsAndClosesOnce) {
  PtyPair pty;
  KxComIO_posix io;
  std::atomic<int> closed{0};
  io.SetClosedCallback(&CountPortClosed, &closed);
  ASSERT_TRUE(io.Open(pty.SlavePath().c_str(), 115200, 8, 0, 0, 0));
  ASSERT_TRUE(pty.Write(Text("xyz")));
  uint8_t got[3] = {};
  EXPECT_EQ(io.ReadFully(got, 3, 2000), 3);
  // Closing the master hangs up the slave side. The port must notice this by itself, with no call
  // from the test.
  pty.CloseMaster();
  ASSERT_TRUE(Eventually([&] { return closed.load() == 1; }));
  EXPECT_FALSE(io.IsOpened());
  EXPECT_TRUE(io.IsFaulted());
  // A faulted port's write gives -1, unlike the 0 of a write that timed out.
  EXPECT_EQ(io.Write(got, 1, 100), -1);
  // An explicit close after the fault must not raise the callback again. The pause gives a late
  // second call time to show up.
  io.Close();
  SleepMs(50);
  EXPECT_EQ(closed.load(), 1);
}

TEST(SerialPort, DeviceGoneDuringAHandleReadReleasesTheHandle) {
  PtyPair pty;
  ClosedCount closed;
  ASSERT_EQ(MV_Port_AddOnPortClosedEvent(&CountClosed, &closed), 1);
  MV_HANDLE h = MV_Port_OpenCom(pty.SlavePath().c_str(), 115200, 8, 0, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  closed.handle = h;
  // The promise lets the test wait for the read with a bound, instead of a join that could block
  // for a minute.
  std::promise<int> reading;
  std::future<int> result = reading.get_future();
  std::thread reader([&] {
    unsigned char buffer[100];
    reading.set_value(MV_Port_Read(h, buffer, 100, 60000));
  });
  ASSERT_TRUE(pty.Write(Text("ab")));
  // Gives the bytes time to reach the port before the device goes away.
  SleepMs(50);
  pty.CloseMaster();
  // The read ends with what it had once the port closes, not after a minute.
  ASSERT_EQ(result.wait_for(std::chrono::milliseconds(kHangMs)), std::future_status::ready);
  // The read returns at most the two bytes that were sent.
  EXPECT_LE(result.get(), 2);
  reader.join();
  EXPECT_TRUE(Eventually([&] { return closed.count.load() == 1; }));
  // The closed hook released the handle: it is now a bad handle.
  EXPECT_TRUE(Eventually([&] { return MV_Port_Available(h) == -1; }));
  // Close on a released handle reports 0.
  EXPECT_EQ(MV_Port_Close(h), 0);
  SleepMs(50);
  // Still one after a pause: the fault close did not repeat.
  EXPECT_EQ(closed.count.load(), 1);
  EXPECT_EQ(MV_Port_RemoveOnPortClosedEvent(&CountClosed), 1);
}
