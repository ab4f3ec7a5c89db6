// The receive thread, its queue and the device base, on pseudo-terminals:
// the test drives the master side, the port owns the slave side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/AsyncFileIOBase_posix.h"
#include "io/KxReceiveQueue.h"
#include "support/bytes.h"
#include "support/debug_channel.h"
#include "support/descriptor_io.h"
#include "support/pty_pair.h"
#include "support/wait.h"

using namespace morvane;
using morvane::testing_support::Eventually;
using morvane::testing_support::Pattern;
using morvane::testing_support::ReadUpTo;

namespace {

// A device port over a descriptor the test opened.
class TestDevice : public AsyncFileIOBase_posix {
 public:
  // Attaches the descriptor to the base, marks the port opened and starts the receive thread last.
  // If AttachDevice fails, the port stays unopened.
  bool OpenDescriptor(int fd) {
    ResetState();
    if (!AttachDevice(fd)) return false;
    SetOpened(true);
    return StartReceiveThread(kMaxChunk);
  }
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int slave = open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    // Callbacks are set before the port opens, so no early bytes or close are missed.
    device_.SetReceivedCallback(&DeviceTest::OnReceived, this);
    device_.SetClosedCallback(&DeviceTest::OnClosed, this);
    ASSERT_TRUE(device_.OpenDescriptor(slave));
  }
  void TearDown() override { device_.Close(); }

  // Runs on the receive thread. mutex_ guards received_ against the test thread.
  static void OnReceived(const uint8_t *bytes, int32_t count, void *context) {
    auto *self = static_cast<DeviceTest *>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->received_.insert(self->received_.end(), bytes, bytes + count);
  }
  static void OnClosed(void *context) { ++static_cast<DeviceTest *>(context)->closed_; }

  size_t ReceivedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }
  void MasterWrite(const std::vector<uint8_t> &bytes) { ASSERT_TRUE(pty_.Write(bytes)); }
  // Writes until the device takes nothing more: nobody reads the master.
  void FillDevice() {
    const std::vector<uint8_t> block(1 << 20, 'x');
    // Each 1 MiB write has 100 ms; the loop ends at the first write that takes nothing or fails.
    while (device_.Write(block.data(), static_cast<int32_t>(block.size()), 100) > 0) {
    }
  }

  PtyPair pty_;
  TestDevice device_;
  std::mutex mutex_;
  std::vector<uint8_t> received_;
  std::atomic<int> closed_{0};
};

TEST_F(DeviceTest, BytesReachCallbackAndQueueInOrder) {
  MasterWrite({'h', 'e', 'l', 'l', 'o'});
  uint8_t buffer[8] = {};
  // Waits up to 2000 ms for all five bytes to be queued.
  EXPECT_EQ(device_.Read(buffer, 5, 2000), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 5), "hello");
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(received_, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(DeviceTest, WritesReachTheDevice) {
  const uint8_t bytes[] = {1, 2, 3, 0xFF};
  EXPECT_EQ(device_.Write(bytes, 4, 1000), 4);
  EXPECT_EQ(pty_.Read(4), (std::vector<uint8_t>{1, 2, 3, 0xFF}));
  EXPECT_EQ(device_.Write(bytes, 0, 1000), 0);
}

TEST_F(DeviceTest, UnreadBytesBeyondTheQueueAreDroppedAfterTheCallbackSawThem) {
  const std::vector<uint8_t> sent = Pattern(20000);
  MasterWrite(sent);
  ASSERT_TRUE(Eventually([&] { return ReceivedCount() == sent.size(); }));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(received_, sent);
  }
  // The thread calls back before it queues: once the callback has seen a
  // later byte, every chunk of the 20000 has been queued or dropped. That
  // later byte may itself still be on its way to the queue.
  MasterWrite({0xA5});
  ASSERT_TRUE(Eventually([&] { return ReceivedCount() == sent.size() + 1; }));
  // The queue kept the first 16383 bytes of the 20000 (checked below); the rest were dropped,
  // though the callback saw them.
  ASSERT_EQ(device_.QueuedCount(), 16383);
  std::vector<uint8_t> queued(16383);
  ASSERT_EQ(device_.Read(queued.data(), 16383, 0), 16383);
  EXPECT_EQ(queued, Pattern(16383));

  MasterWrite({0x5A});
  uint8_t after[3] = {};
  const int32_t n = device_.Read(after, 3, 300);
  // 0xA5 arrived while the queue was full and was dropped, unless it reached the queue after the
  // read above emptied it. That is why one or two bytes come back.
  ASSERT_TRUE(n == 1 || n == 2) << n;
  EXPECT_EQ(after[n - 1], 0x5A);
  if (n == 2) {
    EXPECT_EQ(after[0], 0xA5);
  }
}

TEST_F(DeviceTest, SkipStopsAtAnEmptyQueueAndDiscardEmptiesIt) {
  MasterWrite({1, 2, 3});
  ASSERT_TRUE(Eventually([&] { return device_.QueuedCount() == 3; }));
  // Skipping 5 with 3 queued removes those 3 and doesn't wait for, or take, later bytes: 4 and 5
  // are read below.
  device_.SkipReceived(5);
  MasterWrite({4, 5});
  ASSERT_TRUE(Eventually([&] { return device_.QueuedCount() == 2; }));
  uint8_t buffer[2] = {};
  ASSERT_EQ(device_.Read(buffer, 2, 1000), 2);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[1], 5);

  MasterWrite({6, 7, 8});
  ASSERT_TRUE(Eventually([&] { return device_.QueuedCount() == 3; }));
  device_.DiscardReceived();
  MasterWrite({9});
  // 3+2+3+1 = 9 bytes seen by the callback means 9 has passed the callback, and the read below
  // waits up to 1000 ms for it to be queued.
  ASSERT_TRUE(Eventually([&] { return ReceivedCount() == 9; }));
  ASSERT_EQ(device_.Read(buffer, 1, 1000), 1);
  EXPECT_EQ(buffer[0], 9);
}

TEST_F(DeviceTest, ReadQueuedEdges) {
  uint8_t buffer[4];
  // Count 0 gives 0, while a negative count or null buffer gives -1. After Close, reads fail, and
  // the closed callback has run once.
  EXPECT_EQ(device_.Read(buffer, 0, 1000), 0);
  EXPECT_EQ(device_.Read(buffer, -1, 1000), -1);
  EXPECT_EQ(device_.Read(nullptr, 4, 1000), -1);
  device_.Close();
  EXPECT_EQ(device_.Read(buffer, 4, 1000), -1);
  EXPECT_EQ(closed_.load(), 1);
}

TEST_F(DeviceTest, WriteCutByItsTimeOutIsAShortWrite) {
  const std::vector<uint8_t> block(1 << 20, 'x');
  // 1 MiB can't all go through in 200 ms, so the write reports a partial count.
  const int32_t first = device_.Write(block.data(), static_cast<int32_t>(block.size()), 200);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, static_cast<int32_t>(block.size()));
  FillDevice();
  ::testing::internal::CaptureStderr();
  // With the device full, a 1-byte write times out with 0 and a logged message. The port stays
  // open and not faulted: a timeout is not a fault.
  EXPECT_EQ(device_.Write(block.data(), 1, 50), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "Write canceled on timeout 50. Writted bytes 0.\n"),
            std::string::npos);
  EXPECT_TRUE(device_.IsOpened());
  EXPECT_FALSE(device_.IsFaulted());
}

TEST_F(DeviceTest, CloseEndsAWaitingWriteAtOnce) {
  FillDevice();
  std::atomic<int32_t> result{1};
  std::thread writer([&] {
    const uint8_t byte = 'y';
    // A 600000 ms (ten-minute) timeout: only Close can end this write within the test.
    result = device_.Write(&byte, 1, 600000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  device_.Close();
  writer.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(closed_.load(), 1);
}

TEST_F(DeviceTest, HangUpFaultsAndClosesOnce) {
  ::testing::internal::CaptureStderr();
  // Closing the master makes reads on the slave fail. The receive thread logs this, marks the port
  // faulted and closes it itself, so the later Close adds no second callback.
  pty_.CloseMaster();
  ASSERT_TRUE(Eventually([&] { return closed_.load() == 1 && !device_.IsOpened(); }));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Read failed on error"), std::string::npos) << log;
  EXPECT_TRUE(device_.IsFaulted());
  uint8_t byte = 0;
  EXPECT_EQ(device_.Write(&byte, 1, 100), -1);
  EXPECT_EQ(device_.Read(&byte, 1, 100), -1);
  device_.Close();
  EXPECT_EQ(closed_.load(), 1);
}

TEST_F(DeviceTest, CloseRacesWithReadsAndWrites) {
  std::atomic<bool> draining{true};
  // Keeps the master drained so the writer's writes make progress during the race.
  std::thread drain([&] {
    while (draining.load()) ReadUpTo(pty_.Master(), 4096, 5);
  });
  std::thread writer([&] {
    const std::vector<uint8_t> block = Pattern(3000);
    // Loops until Write fails once Close has run.
    while (device_.Write(block.data(), static_cast<int32_t>(block.size()), 100) >= 0) {
    }
  });
  std::thread reader([&] {
    uint8_t buffer[64];
    while (device_.Read(buffer, sizeof buffer, 0) >= 0) {
    }
  });
  std::thread feeder([&] {
    const std::vector<uint8_t> chunk = Pattern(512);
    // Stops feeding once the port closes or the master refuses writes.
    for (int i = 0; i < 200 && device_.IsOpened(); ++i) {
      if (write(pty_.Master(), chunk.data(), chunk.size()) < 0) break;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  device_.Close();
  writer.join();
  reader.join();
  feeder.join();
  draining = false;
  drain.join();
  EXPECT_FALSE(device_.IsOpened());
  EXPECT_EQ(closed_.load(), 1);
}

// The handle's queue moves whole runs of bytes: across the end of its ring,
// up to a stop byte, and never past what fits.
TEST(ReceiveQueue, RunsWrapStopAndOverflowAsSingleBytesWould) {
  struct Case {
    // The offset moves the queue's indexes first. 16380 puts them just before the wrap, so 10
    // bytes cross it. Row 2: the stop byte is the 7th appended byte, so 7 bytes are taken,
    // including it.
    uint32_t offset;   // bytes appended and taken first, to move the indexes
    size_t appended;   // then appended: Pattern(appended)
    int32_t count;     // asked of Take
    int stopAt;        // the stop byte is the appended byte here; -1: none
    int32_t expected;  // bytes taken
  } const cases[] = {
      /* 0 */ {0, 10, 10, -1, 10},
      /* 1 */ {16380, 10, 10, -1, 10},       // wraps
      /* 2 */ {16380, 10, 10, 6, 7},         // stop byte after the wrap
      /* 3 */ {16380, 10, 10, 2, 3},         // stop byte before the wrap
      /* 4 */ {0, 20000, 20000, -1, 16383},  // the rest was dropped
      /* 5 */ {100, 20000, 20000, -1, 16383},
      /* 6 */ {0, 10, 4, 9, 4},  // count ends it first
      /* 7 */ {0, 10, 0, -1, 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    const Case &c = cases[i];
    auto queue = std::make_unique<KxReceiveQueue>();
    // Always open, so Take stops only on count, stop byte or an empty queue, with timeout 0.
    const auto open = [] { return true; };
    std::vector<uint8_t> buffer(20000);
    const std::vector<uint8_t> filler(c.offset, 0xEE);
    queue->Append(filler.data(), static_cast<int32_t>(filler.size()));
    ASSERT_EQ(queue->Take(buffer.data(), static_cast<int32_t>(c.offset), 0, nullptr, open),
              static_cast<int32_t>(c.offset));
    const std::vector<uint8_t> sent = Pattern(c.appended);
    queue->Append(sent.data(), static_cast<int32_t>(sent.size()));
    // Available caps at 16383 however much was appended.
    EXPECT_EQ(queue->Available(), std::min<int32_t>(16383, static_cast<int32_t>(c.appended)));
    const int stopByte = c.stopAt >= 0 ? sent[static_cast<size_t>(c.stopAt)] : -1;
    const int *stop = c.stopAt >= 0 ? &stopByte : nullptr;
    const int32_t taken = queue->Take(buffer.data(), c.count, 0, stop, open);
    EXPECT_EQ(taken, c.expected);
    // The bytes taken are the earliest ones appended; when the queue overflows, the later bytes
    // are the ones dropped.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + taken, sent.begin()));
  }
}

}  // namespace
