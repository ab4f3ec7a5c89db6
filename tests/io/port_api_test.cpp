// The C port interface over the handle registry: opens of the threadless
// transports, bad handles, events, the registry limit, handle identity, the
// closed hook and the receive queue.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "io/KxReceiveQueue.h"
#include "io/transports/KxFileIO.h"
#include "morvane.h"
#include "platform/debug.h"
#include "support/bytes.h"
#include "support/later.h"
#include "support/scratch_dir.h"
#include "support/wait.h"

using namespace morvane;
using morvane::testing_support::Eventually;
using morvane::testing_support::Later;
using morvane::testing_support::Pattern;
using morvane::testing_support::ScratchDir;

namespace {

// Records the open/closed events it sees; registers itself for its lifetime.
class EventLog {
 public:
  // Each callback is registered with this object as its user pointer. A list refuses a second add
  // of the same callback (see EventListsAddAndRemove), so only one EventLog can be registered at a
  // time.
  EventLog() {
    MV_Port_AddOnPortOpenedEvent(&Opened, this);
    MV_Port_AddOnPortOpenFailedEvent(&OpenFailed, this);
    MV_Port_AddOnPortClosedEvent(&Closed, this);
  }
  // The removers take only the callback, not the user pointer.
  ~EventLog() {
    MV_Port_RemoveOnPortOpenedEvent(&Opened);
    MV_Port_RemoveOnPortOpenFailedEvent(&OpenFailed);
    MV_Port_RemoveOnPortClosedEvent(&Closed);
  }
  // Waits until n events were seen (the events come from other threads).
  std::vector<std::string> WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up after five seconds and returns whatever has arrived, so a test that
    // compares the list still fails cleanly if an event never comes.
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return lines_.size() >= n; });
    return lines_;
  }

 private:
  void Add(const std::string &line) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    }
    // Notifying after the lock is released lets the woken waiter take it at once.
    cv_.notify_all();
  }
  // A handle is reduced to "handle" or "null" so each line can be compared as fixed text.
  static std::string Id(MV_HANDLE h) { return h ? "handle" : "null"; }
  static void Opened(MV_HANDLE h, const char *name, void *self) {
    static_cast<EventLog *>(self)->Add("opened " + Id(h) + " " + name);
  }
  static void OpenFailed(MV_HANDLE h, const char *name, void *self) {
    static_cast<EventLog *>(self)->Add("failed " + Id(h) + " " + name);
  }
  static void Closed(MV_HANDLE h, void *self) {
    static_cast<EventLog *>(self)->Add("closed " + Id(h));
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

std::string TempPath(const std::string &name) {
  // The process id keeps separate runs of the binary from sharing a file.
  return testing::TempDir() + name + "." + std::to_string(getpid());
}

// Closes a handle's port as a device removal would, bypassing the export.
void ClosePortBehindTheCaller(MV_HANDLE h) {
  // The reference is true only for a live handle. Calling Close on the transport itself bypasses
  // MV_Port_Close, so the registry learns of it only through the port's own closing.
  KxHandleRef ref(h);
  ASSERT_TRUE(ref);
  ref->Port()->Close();
}

// No-op callbacks of each signature, for the list tests and the concurrency churn.
void IgnoreHandle(MV_HANDLE, void *) {}
void IgnoreName(MV_HANDLE, const char *, void *) {}
void IgnoreBytes(MV_HANDLE, const unsigned char *, int, void *) {}

}  // namespace

TEST(PortApi, LibraryVersion) { EXPECT_STREQ(MV_Library_Version(), "1.0.7.20210819"); }

// The placeholders change nothing a caller could see: no debug channel, no
// log file, no output, no event, no port touched; the two with a result
// give 0 whatever they are given.
TEST(PortApi, PlaceholdersDoNothing) {
  const char *debug = getenv("MORVANE_DEBUG");
  // Set, not empty and not "0" counts as on. The later DebugEnabled check shows the setters left
  // the channel as the environment chose.
  const bool debugOn = debug != nullptr && *debug != '\0' && std::strcmp(debug, "0") != 0;
  EventLog log;
  // A buffer holding four bytes is a witness: at the end it must still be open with the same
  // length.
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(16);
  ASSERT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("kept"), 4, 0), 4);
  // A log file would most likely land in the working folder.
  const std::filesystem::path before = std::filesystem::current_path();
  const ScratchDir scratch;
  const std::string &folder = scratch.Path();
  // The working folder becomes an empty scratch folder so any file a placeholder created would
  // appear there; it is restored below.
  std::filesystem::current_path(folder);

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Each logger setter gets 1, 0 and -1 in turn.
  for (int on : {1, 0, -1}) {
    MV_Logger_SetDebugEnabled(on);
    MV_Logger_SetLogToFile(on);
  }
  MV_Port_EnumBleDevice();
  MV_Port_EnumBtDevice();
  MV_Port_EnumWiFiP2PDevice();
  // Every address, including empty and null, is tried with both time-outs.
  for (const char *address : {"02:00:00:00:00:01", "", static_cast<const char *>(nullptr)})
    for (unsigned timeout : {0u, 100u}) {
      EXPECT_EQ(MV_Port_WiFiP2P_Connect(address, timeout), 0);
      EXPECT_EQ(MV_Port_WiFiP2P_IsConnected(), 0);
    }
  MV_Port_WiFiP2P_Disconnect();
  EXPECT_EQ(MV_Port_WiFiP2P_IsConnected(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(DebugEnabled(), debugOn);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::current_path(before);
  // An event set off by a placeholder would have come before this open's.
  const std::string path = TempPath("placeholders");
  MV_HANDLE marker = MV_Port_OpenFile(path.c_str());
  ASSERT_NE(marker, nullptr);
  // Exactly one line is expected, so any extra event fired earlier would fail the comparison.
  EXPECT_EQ(log.WaitFor(1), std::vector<std::string>{"opened handle " + path});
  EXPECT_EQ(MV_Port_Close(marker), 1);
  std::remove(path.c_str());
  EXPECT_EQ(MV_Port_IsOpened(h), 1);
  EXPECT_EQ(MV_Port_GetMemoryBufferDataLength(h), 4);
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST(PortApi, BadHandlesGetTheFailureValue) {
  MV_HANDLE closed = MV_Port_OpenMemoryBuffer(10);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(MV_Port_Close(closed), 1);
  int stack = 0;
  // Three kinds of bad handle: null, the address of a stack variable that was never issued, and a
  // closed handle. Each export gives its failure value: 0, -1 or nullptr.
  for (MV_HANDLE h : {static_cast<MV_HANDLE>(nullptr), static_cast<MV_HANDLE>(&stack), closed}) {
    unsigned char buf[4];
    EXPECT_EQ(MV_Port_Close(h), 0);
    EXPECT_EQ(MV_Port_IsOpened(h), 0);
    EXPECT_EQ(MV_Port_Available(h), -1);
    EXPECT_EQ(MV_Port_SkipAvailable(h), 0);
    EXPECT_EQ(MV_Port_Read(h, buf, 4, 0), -1);
    EXPECT_EQ(MV_Port_ReadUntilByte(h, buf, 4, 0, 0), -1);
    EXPECT_EQ(MV_Port_Write(h, buf, 4, 0), -1);
    EXPECT_EQ(MV_Port_SetDefaultWriteTimeout(h, 5), 0);
    EXPECT_EQ(MV_Port_SetComBaudrate(h, 9600), 0);
    EXPECT_EQ(MV_Port_GetMemoryBufferDataPointer(h), nullptr);
    EXPECT_EQ(MV_Port_GetMemoryBufferDataLength(h), 0);
    EXPECT_EQ(MV_Port_ClearMemoryBufferData(h), 0);
    EXPECT_EQ(MV_Port_ClearBtBleProtoV2PacketSendTimesList(h), 0);
    EXPECT_EQ(MV_Port_GetBtBleProtoV2PacketSendTimesListLength(h), 0);
    EXPECT_EQ(MV_Port_GetBtBleProtoV2PacketSendTimesListValue(h, 0, 0), 0);
  }
}

TEST(PortApi, BadBuffersAndCounts) {
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(10);
  ASSERT_NE(h, nullptr);
  unsigned char buf[4] = {};
  EXPECT_EQ(MV_Port_Write(h, nullptr, 4, 0), -1);
  EXPECT_EQ(MV_Port_Write(h, buf, -1, 0), -1);
  // 0x7fffffff bytes exceed the capacity of 10, so the write is refused whole.
  EXPECT_EQ(MV_Port_Write(h, buf, 0x7fffffff, 0), -1);
  EXPECT_EQ(MV_Port_Read(h, nullptr, 4, 0), -1);
  EXPECT_EQ(MV_Port_Read(h, buf, -3, 0), -1);
  // A zero count returns 0 without waiting out the 100000 time-out.
  EXPECT_EQ(MV_Port_Read(h, buf, 0, 100000), 0);  // returns at once
  EXPECT_EQ(MV_Port_GetMemoryBufferDataLength(h), 0);
  EXPECT_EQ(MV_Port_Close(h), 1);
  EXPECT_EQ(MV_Port_OpenFile(nullptr), nullptr);
  EXPECT_EQ(MV_Port_OpenFile(""), nullptr);
}

TEST(PortApi, MemoryBuffer) {
  EXPECT_EQ(MV_Port_OpenMemoryBuffer(0), nullptr);
  EXPECT_EQ(MV_Port_OpenMemoryBuffer(-5), nullptr);
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Port_IsOpened(h), 1);
  EXPECT_EQ(MV_Port_Available(h), 0);
  const std::vector<uint8_t> data = Pattern(101);
  // 60 plus 40 bytes fill the capacity of 100 exactly, so one more byte is refused with -1 and the
  // length stays 100. A write is stored whole or not at all.
  EXPECT_EQ(MV_Port_Write(h, data.data(), 60, 0), 60);
  EXPECT_EQ(MV_Port_Write(h, data.data() + 60, 40, 0), 40);
  EXPECT_EQ(MV_Port_Write(h, data.data(), 1, 0), -1);
  EXPECT_EQ(MV_Port_GetMemoryBufferDataLength(h), 100);
  EXPECT_EQ(std::vector<unsigned char>(MV_Port_GetMemoryBufferDataPointer(h),
                                       MV_Port_GetMemoryBufferDataPointer(h) + 100),
            std::vector<unsigned char>(data.begin(), data.begin() + 100));
  EXPECT_EQ(MV_Port_ClearMemoryBufferData(h), 1);
  EXPECT_EQ(MV_Port_GetMemoryBufferDataLength(h), 0);
  EXPECT_EQ(MV_Port_Write(h, data.data(), 100, 0), 100);
  // A memory buffer has no line rate, so setting one fails. The default write time-out does apply,
  // and reaches both printer objects.
  EXPECT_EQ(MV_Port_SetComBaudrate(h, 115200), 0);
  EXPECT_EQ(MV_Port_SetDefaultWriteTimeout(h, 1234), 1);
  {
    KxHandleRef ref(h);
    EXPECT_EQ(ref->posPrinter.DefaultWriteTimeout(), 1234);
    EXPECT_EQ(ref->labelPrinter.DefaultWriteTimeout(), 1234);
    EXPECT_EQ(ref->Kind(), kPortMemoryBuffer);
  }
  EXPECT_EQ(MV_Port_Close(h), 1);
  // A second close of the same handle fails.
  EXPECT_EQ(MV_Port_Close(h), 0);
}

// An existing file is appended to, not truncated, so "old|" plus "new" reads back as "old|new".
// Memory-buffer calls on a file handle fail, reads never return data, and close fires the closed
// event.
TEST(PortApi, FileOpenAppendsAndFiresEvents) {
  EventLog log;
  const std::string path = TempPath("port_file");
  std::ofstream(path) << "old|";
  MV_HANDLE h = MV_Port_OpenFile(path.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(log.WaitFor(1), std::vector<std::string>{"opened handle " + path});
  {
    KxHandleRef ref(h);
    EXPECT_EQ(ref->Kind(), kPortFile);
    EXPECT_NE(ref->PortAs<KxFileIO>(), nullptr);
    // A file handle starts with a default write time-out of 3600000.
    EXPECT_EQ(ref->posPrinter.DefaultWriteTimeout(), 3600000);
  }
  EXPECT_EQ(MV_Port_GetMemoryBufferDataPointer(h), nullptr);
  EXPECT_EQ(MV_Port_ClearMemoryBufferData(h), 0);
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("new"), 3, 0), 3);
  unsigned char b;
  EXPECT_EQ(MV_Port_Read(h, &b, 1, 0), 0);  // nothing is ever received
  EXPECT_EQ(MV_Port_Close(h), 1);
  EXPECT_EQ(log.WaitFor(2).back(), "closed handle");
  EXPECT_EQ(MV_Port_Close(h), 0);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old|new");
  std::remove(path.c_str());

  const std::string missing = "/nonexistent-dir/file.prn";
  EXPECT_EQ(MV_Port_OpenFile(missing.c_str()), nullptr);
  // A failed open fires the failed event with a null handle and the name it was given.
  EXPECT_EQ(log.WaitFor(3).back(), "failed null " + missing);
}

TEST(PortApi, BluetoothOpensAlwaysFail) {
  EventLog log;
  using Open = MV_HANDLE (*)(const char *, int);
  const Open opens[] = {MV_Port_OpenBtSpp, MV_Port_OpenBtBle, MV_Port_OpenBtBleProtoV2,
                        MV_Port_OpenBtBleProtoV3, MV_Port_OpenBtBleProtoVA};
  // Each of the five Bluetooth opens fails, and each fires one failed event.
  for (Open open : opens) EXPECT_EQ(open("00:11:22:33:44:55", 0), nullptr);
  const auto lines = log.WaitFor(5);
  // The size is checked exactly, so a sixth event would also fail the test.
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string &line : lines) EXPECT_EQ(line, "failed null 00:11:22:33:44:55");
}

TEST(PortApi, EventListsAddAndRemove) {
  int user1 = 0, user2 = 0;
  // Adding returns 1 the first time. The same callback again returns 0 whatever its user pointer,
  // as does a null callback. Removing returns 1 only while the callback is listed.
  EXPECT_EQ(MV_Port_AddOnPortClosedEvent(&IgnoreHandle, &user1), 1);
  EXPECT_EQ(MV_Port_AddOnPortClosedEvent(&IgnoreHandle, &user2), 0);  // same callback
  EXPECT_EQ(MV_Port_AddOnPortClosedEvent(nullptr, &user1), 0);
  EXPECT_EQ(MV_Port_RemoveOnPortClosedEvent(&IgnoreHandle), 1);
  EXPECT_EQ(MV_Port_RemoveOnPortClosedEvent(&IgnoreHandle), 0);
  EXPECT_EQ(MV_Port_RemoveOnPortClosedEvent(nullptr), 0);

  EXPECT_EQ(MV_Port_AddOnPortOpenedEvent(&IgnoreName, nullptr), 1);
  EXPECT_EQ(MV_Port_AddOnPortOpenedEvent(&IgnoreName, nullptr), 0);
  EXPECT_EQ(MV_Port_RemoveOnPortOpenedEvent(&IgnoreName), 1);
  EXPECT_EQ(MV_Port_AddOnPortOpenFailedEvent(&IgnoreName, nullptr), 1);
  EXPECT_EQ(MV_Port_RemoveOnPortOpenFailedEvent(&IgnoreName), 1);
  EXPECT_EQ(MV_Port_RemoveOnPortOpenFailedEvent(&IgnoreName), 0);
  EXPECT_EQ(MV_Port_AddOnPortReceivedEvent(&IgnoreBytes, nullptr), 1);
  EXPECT_EQ(MV_Port_AddOnPortReceivedEvent(&IgnoreBytes, &user1), 0);
  EXPECT_EQ(MV_Port_RemoveOnPortReceivedEvent(&IgnoreBytes), 1);
  EXPECT_EQ(MV_Port_AddOnPortWrittenEvent(&IgnoreBytes, nullptr), 1);
  EXPECT_EQ(MV_Port_RemoveOnPortWrittenEvent(&IgnoreBytes), 1);
  EXPECT_EQ(MV_Port_RemoveOnPortWrittenEvent(&IgnoreBytes), 0);
}

TEST(PortApi, WrittenEventSeesWhatWasWritten) {
  struct Seen {
    std::string bytes;
    MV_HANDLE handle = nullptr;
  } seen;
  // A lambda without captures converts to the plain function pointer the export takes.
  auto onWritten = [](MV_HANDLE h, const unsigned char *data, int count, void *user) {
    auto *s = static_cast<Seen *>(user);
    s->handle = h;
    s->bytes.append(reinterpret_cast<const char *>(data), static_cast<size_t>(count));
  };
  ASSERT_EQ(MV_Port_AddOnPortWrittenEvent(onWritten, &seen), 1);
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(8);
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("abc"), 3, 0), 3);
  // With 5 of the 8 bytes free, the 8-byte write is refused and the event is not fired for it, so
  // only "abc" is seen.
  EXPECT_EQ(MV_Port_Write(h, reinterpret_cast<const unsigned char *>("too long"), 8, 0), -1);
  EXPECT_EQ(seen.bytes, "abc");
  EXPECT_EQ(seen.handle, h);
  MV_Port_Close(h);
  MV_Port_RemoveOnPortWrittenEvent(onWritten);
}

TEST(Registry, HundredHandlesAtMost) {
  EventLog log;
  std::vector<MV_HANDLE> handles;
  // The registry holds kEntries handles at most. The next open fails for a memory buffer and for a
  // file alike, and the file open fires a failed event.
  for (int i = 0; i < KxHandleRegistry::kEntries; ++i) {
    MV_HANDLE h = MV_Port_OpenMemoryBuffer(16);
    ASSERT_NE(h, nullptr) << i;
    handles.push_back(h);
  }
  EXPECT_EQ(MV_Port_OpenMemoryBuffer(16), nullptr);
  const std::string path = TempPath("registry_full");
  EXPECT_EQ(MV_Port_OpenFile(path.c_str()), nullptr);
  EXPECT_EQ(log.WaitFor(1).back(), "failed null " + path);
  // Closing one handle frees an entry, so the same file open now succeeds.
  EXPECT_EQ(MV_Port_Close(handles.back()), 1);
  handles.pop_back();
  MV_HANDLE again = MV_Port_OpenFile(path.c_str());
  EXPECT_NE(again, nullptr);
  handles.push_back(again);
  for (MV_HANDLE h : handles) EXPECT_EQ(MV_Port_Close(h), 1);
  std::remove(path.c_str());
}

TEST(Registry, AClosedHandleNeverReachesALaterOne) {
  MV_HANDLE first = MV_Port_OpenMemoryBuffer(16);
  ASSERT_EQ(MV_Port_Close(first), 1);
  // The next open takes the same entry, and likely the same memory.
  MV_HANDLE second = MV_Port_OpenMemoryBuffer(16);
  ASSERT_NE(second, nullptr);
  // Although the entry is reused, the new handle value differs, so the stale handle gets failure
  // values and cannot close the new port.
  EXPECT_NE(second, first);
  EXPECT_EQ(MV_Port_IsOpened(first), 0);
  EXPECT_EQ(MV_Port_Close(first), 0);
  EXPECT_EQ(MV_Port_IsOpened(second), 1);
  EXPECT_EQ(MV_Port_Close(second), 1);
}

TEST(Registry, RegistrationIsDroppedOnceWhateverCallsAreInside) {
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(16);
  KxHandleRegistry &registry = KxHandleRegistry::Instance();
  // Acquire stands for a call in progress holding the object.
  KxSdkHandle *inside = registry.Acquire(h);  // a call in progress
  ASSERT_NE(inside, nullptr);
  // Close drops the registration once. The second close finds nothing, and new Acquires fail, but
  // the object lives while the earlier reference is held.
  EXPECT_EQ(MV_Port_Close(h), 1);
  EXPECT_EQ(MV_Port_Close(h), 0);  // does not drop the call's reference
  EXPECT_EQ(registry.Acquire(h), nullptr);
  EXPECT_EQ(inside->Kind(), kPortMemoryBuffer);  // still alive
  // Release balances the Acquire so the object can be destroyed.
  registry.Release(h);
}

TEST(ClosedHook, APortClosingByItselfReleasesItsHandle) {
  EventLog log;
  const std::string path = TempPath("closed_hook");
  MV_HANDLE h = MV_Port_OpenFile(path.c_str());
  ASSERT_NE(h, nullptr);
  log.WaitFor(1);
  // A file port closing by itself fires the closed event, and the handle is later dropped from the
  // registry; Eventually polls until Available gives the bad-handle value.
  ClosePortBehindTheCaller(h);
  EXPECT_EQ(log.WaitFor(2).back(), "closed handle");
  EXPECT_TRUE(Eventually([&] { return MV_Port_Available(h) == -1; }));
  EXPECT_EQ(MV_Port_Close(h), 0);
  // The pause gives a second, wrong closed event time to arrive before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log.WaitFor(2).size(), 2u);  // closed once
  std::remove(path.c_str());
}

TEST(ClosedHook, MemoryBufferHandlesStayUntilClosed) {
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(16);
  // A memory buffer closed behind the caller stays registered: it reports not opened and zero
  // available rather than -1, and MV_Port_Close still succeeds.
  ClosePortBehindTheCaller(h);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(MV_Port_IsOpened(h), 0);
  EXPECT_EQ(MV_Port_Available(h), 0);
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST(ReceiveQueue, TakeStopsAtCountStopByteTimeOutAndClose) {
  KxReceiveQueue q;
  std::atomic<bool> open{true};
  auto isOpen = [&] { return open.load(); };
  const uint8_t bytes[] = {'A', 'B', '\n', 'C'};
  // Queue holds A, B, newline, C.
  q.Append(bytes, 4);
  EXPECT_EQ(q.Available(), 4);
  uint8_t buf[8];
  const int newline = '\n', a = 'A';
  // A stop byte ends a take once copied: a limit of 1 with stop 'A' takes A; the next take with
  // stop newline takes B and the newline (2).
  EXPECT_EQ(q.Take(buf, 1, 0, &a, isOpen), 1);  // the first byte is the stop byte
  EXPECT_EQ(q.Take(buf, 8, 0, &newline, isOpen), 2);
  EXPECT_EQ(buf[1], '\n');
  // Only C is left, so after the 10 time-out the take returns the 1 byte it has.
  EXPECT_EQ(q.Take(buf, 8, 10, nullptr, isOpen), 1);  // time-out with what came
  EXPECT_EQ(q.Take(buf, 0, 100000, nullptr, isOpen), 0);

  q.Append(bytes, 4);
  q.Clear();
  EXPECT_EQ(q.Available(), 0);

  // Bytes that arrive while waiting are taken at once.
  {
    // The four bytes appended during the wait let the take return at once with its full count of
    // 4.
    Later producer(20, [&] { q.Append(bytes, 4); });
    EXPECT_EQ(q.Take(buf, 4, 10000, nullptr, isOpen), 4);
  }

  // A close ends the wait at once and leaves the rest counted.
  q.Append(bytes, 2);
  {
    Later closer(20, [&] {
      open = false;
      // WakeAll is needed as well as clearing the flag; otherwise the take would sleep out its
      // 60000 time-out, which the 30 second bound below would catch.
      q.WakeAll();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(q.Take(buf, 4, 60000, nullptr, isOpen), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
  q.Append(bytes, 3);
  // Once isOpen is false a take returns 0 even with bytes queued, and those bytes stay counted.
  EXPECT_EQ(q.Take(buf, 4, 0, nullptr, isOpen), 0);
  EXPECT_EQ(q.Available(), 3);
}

TEST(ReceiveQueue, KeepsCapacityLessOneAndDropsTheNewest) {
  KxReceiveQueue q;
  const std::vector<uint8_t> data = Pattern(20000);
  q.Append(data.data(), static_cast<int32_t>(data.size()));
  // Of 20000 bytes only the first 16383 are kept, in order, and the later ones are dropped.
  EXPECT_EQ(q.Available(), 16383);
  std::vector<uint8_t> out(20000);
  EXPECT_EQ(q.Take(out.data(), 20000, 0, nullptr, [] { return true; }), 16383);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 16383, data.begin()));
}

// For two seconds threads call on handles that another thread closes and
// replaces meanwhile, while a third registers and removes event callbacks
// that those opens and closes fire. Every call gets its own result or the
// bad-handle value, and no handle is used after it was destroyed (run
// under the sanitizers to see the latter).
TEST(Concurrency, CallsRacingClosesGetTheirResultOrTheBadHandleValue) {
  constexpr int kSlots = 8;
  // Each slot holds a 64 KiB buffer at first; the replacer thread swaps slots to fresh handles.
  std::atomic<MV_HANDLE> slots[kSlots];
  for (auto &s : slots) s = MV_Port_OpenMemoryBuffer(1 << 16);
  std::atomic<bool> stop{false};
  std::atomic<int> undefinedResults{0};
  // Results are counted rather than checked with EXPECT inside the threads; the single check after
  // the join reports them.
  const auto expect = [&](bool defined) {
    if (!defined) ++undefinedResults;
  };
  const std::string path = TempPath("concurrency");
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<unsigned>(t));
      unsigned char buf[64] = {};
      while (!stop) {
        // The handle may be closed and replaced between this load and any of the calls below.
        MV_HANDLE h = slots[rng() % kSlots].load();
        const int count = 1 + static_cast<int>(rng() % 64);
        const int written = MV_Port_Write(h, buf, count, 0);
        expect(written == count || written == -1);  // a full buffer takes nothing
        const int read = MV_Port_Read(h, buf, 4, 0);
        expect(read == 0 || read == -1);  // nothing is ever received
        const int available = MV_Port_Available(h);
        expect(available == 0 || available == -1);
        const int opened = MV_Port_IsOpened(h);
        expect(opened == 0 || opened == 1);
        const int length = MV_Port_GetMemoryBufferDataLength(h);
        // A file handle reports length 0, and a buffer never holds more than its capacity.
        expect(length >= 0 && length <= 1 << 16);
        const int cleared = MV_Port_ClearMemoryBufferData(h);
        expect(cleared == 0 || cleared == 1);
      }
    });
  }
  threads.emplace_back([&] {
    std::mt19937 rng(99);
    while (!stop) {
      const size_t i = rng() % kSlots;
      MV_HANDLE fresh =
          (rng() % 2) ? MV_Port_OpenMemoryBuffer(1 << 16) : MV_Port_OpenFile(path.c_str());
      MV_HANDLE old = slots[i].exchange(fresh);
      MV_Port_Close(old);
    }
  });
  // This thread churns the lists that the concurrent opens, closes and writes fire.
  threads.emplace_back([&] {
    while (!stop) {
      MV_Port_AddOnPortOpenedEvent(&IgnoreName, nullptr);
      MV_Port_AddOnPortClosedEvent(&IgnoreHandle, nullptr);
      MV_Port_AddOnPortWrittenEvent(&IgnoreBytes, nullptr);
      MV_Port_RemoveOnPortOpenedEvent(&IgnoreName);
      MV_Port_RemoveOnPortClosedEvent(&IgnoreHandle);
      MV_Port_RemoveOnPortWrittenEvent(&IgnoreBytes);
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  stop = true;
  for (auto &t : threads) t.join();
  EXPECT_EQ(undefinedResults.load(), 0);
  // A live handle must close with 1; a slot left null by a failed open gives 0.
  for (auto &s : slots) EXPECT_EQ(MV_Port_Close(s.load()), s.load() ? 1 : 0);
  std::remove(path.c_str());
}
