// The selective retry policy: the resend time learned from round trips, only
// missing packets sent again, and the export that chooses the policy. Its
// transfers against the simulator are in proto_sim_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "morvane.h"
#include "platform/clock.h"
#include "proto/KxRoundTripTimer.h"
#include "support/proto_test_util.h"
#include "support/bytes.h"
#include "support/loopback.h"

using namespace morvane;
using namespace proto_test;
using morvane::testing_support::Pattern;

namespace {

constexpr uint16_t kFlashWrite = 0x002D;  // a flash-writing command the device acknowledges

// ---- The resend time ----------------------------------------------------------

struct TimerCase {
  const char *name;
  std::vector<uint32_t> samples;  // round trips in ms, in order
  uint32_t resends;
  uint32_t capMs;
  uint32_t expectedMs;
};

TEST(ProtoRoundTripTimer, ResendTimeFollowsTheRoundTrips) {
  const TimerCase cases[] = {
      // Before any round trip: one second, or the caller's time-out if shorter.
      {"unmeasured", {}, 0, 5000, 1000},
      {"unmeasured, short time-out", {}, 0, 300, 300},
      // First sample R: smoothed R, variation R/2, so R + 4 R/2 = 3 R.
      {"one sample", {20}, 0, 5000, 60},
      // Steady 10 ms: the variation decays towards the clock's 1 ms.
      {"steady", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 0, 5000, 11},
      // Loopback answers within the same millisecond: the floor holds.
      {"instant", {0, 0, 0, 0}, 0, 5000, KxRoundTripTimer::kFloorMs},
      // A jump: 7/8 of 10 + 1/8 of 90 = 20; variation 3/4 * 5 + 1/4 * 80 = 23.75.
      {"jump", {10, 90}, 0, 5000, 115},
      // Each resend of a packet doubles its wait, up to the caller's time-out.
      {"resent twice", {20}, 2, 5000, 240},
      {"resent often", {20}, 10, 400, 400},
      // A time-out below the floor does not make resends back to back.
      {"cap below floor", {}, 0, 0, KxRoundTripTimer::kFloorMs},
  };
  for (const TimerCase &c : cases) {
    KxRoundTripTimer timer;
    for (uint32_t ms : c.samples) timer.Sample(ms);
    EXPECT_EQ(timer.ResendAfter(c.resends, c.capMs), c.expectedMs) << c.name;
  }
}

// ---- Only the missing packets go again ----------------------------------------

// A device that acknowledges every request, except that it ignores the
// first sending of the parameters it is told to forget; it counts what it
// received per parameter.
class ForgetfulPeer {
 public:
  explicit ForgetfulPeer(std::set<uint32_t> forget)
      : forget_(std::move(forget)), thread_([this] { Run(); }) {}
  ~ForgetfulPeer() {
    stop_.store(true);
    thread_.join();
  }
  uint16_t port() const { return socket_.Port(); }
  // What it received per parameter once it has read total requests (or
  // after five seconds), and whatever came in a short while after.
  std::map<uint32_t, int> Received(int total) {
    const uint64_t deadline = NowMs() + 5000;
    while (Count() < total && NowMs() < deadline) SleepMs(1);
    SleepMs(50);
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const auto &entry : received_) count += entry.second;
    return count;
  }
  void Run() {
    KxPacketAssembler parser;
    uint16_t host = 0;
    while (!stop_.load()) {
      for (uint8_t byte : socket_.Receive(10, &host)) {
        if (!parser.Feed(byte)) continue;
        const uint32_t parameter = parser.Parameter();
        int sendings;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          sendings = ++received_[parameter];
        }
        if (sendings == 1 && forget_.count(parameter) != 0) continue;
        socket_.SendTo(host, Packet(0xFE, parser.Command(), parameter, {}));
      }
    }
  }

  const std::set<uint32_t> forget_;
  loopback::UdpPeer socket_;
  std::mutex mutex_;
  std::map<uint32_t, int> received_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ProtoSelectiveRetry, OnlyPacketsWithoutAcknowledgementGoAgain) {
  constexpr uint32_t kBase = 0x4000, kPacket = 256, kWindow = 16;
  const std::set<uint32_t> forgotten = {kBase + 3 * kPacket, kBase + 10 * kPacket};
  struct Row {
    bool selective;  // else the handle's default, the whole-window policy
    int forgottenSendings, otherSendings;
  };
  // The whole-window policy sends the window again whole; the selective one
  // only what was lost.
  for (const Row &row : {Row{false, 2, 2}, Row{true, 2, 1}}) {
    ForgetfulPeer peer(forgotten);
    ASSERT_NE(peer.port(), 0);
    MV_HANDLE handle = MV_Proto_OpenUdp("0.0.0.0", 0, "127.0.0.1", peer.port());
    ASSERT_NE(handle, nullptr);
    MV_Proto_SetWorkEnabled(handle, 1);
    if (row.selective) {
      ASSERT_EQ(MV_Proto_SetRetryPolicy(handle, MV_PROTO_RETRY_SELECTIVE), 1);
    }
    const Bytes data = Pattern(kWindow * kPacket);
    // A receive time-out far beyond the run: the selective policy resends
    // after a round trip or so, not after the time-out.
    const uint32_t receiveTimeout = row.selective ? 30000 : 200;
    const uint64_t start = NowMs();
    EXPECT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, kFlashWrite, kBase, kWindow * kPacket,
                                         data.data(), kPacket, 1000, receiveTimeout, 3),
              1);
    if (row.selective) {
      EXPECT_LT(NowMs() - start, 15000u);
    }
    MV_Port_Close(handle);
    // Requests still on their way to the peer are counted too.
    const int total = static_cast<int>(forgotten.size()) * row.forgottenSendings +
                      static_cast<int>(kWindow - forgotten.size()) * row.otherSendings;
    const std::map<uint32_t, int> received = peer.Received(total);
    ASSERT_EQ(received.size(), kWindow);
    for (const auto &[parameter, sendings] : received)
      EXPECT_EQ(sendings, forgotten.count(parameter) ? row.forgottenSendings : row.otherSendings)
          << (row.selective ? "selective" : "whole window") << ", parameter 0x" << std::hex
          << parameter;
  }
}

TEST(ProtoSelectiveRetry, EmptyWindowsSucceedWithoutSending) {
  ForgetfulPeer peer({});
  MV_HANDLE handle = MV_Proto_OpenUdp("0.0.0.0", 0, "127.0.0.1", peer.port());
  ASSERT_NE(handle, nullptr);
  MV_Proto_SetWorkEnabled(handle, 1);
  ASSERT_EQ(MV_Proto_SetRetryPolicy(handle, MV_PROTO_RETRY_SELECTIVE), 1);
  const uint8_t data[1] = {0};
  for (unsigned short packetSize : {0, 256})
    EXPECT_EQ(
        MV_Proto_SendDataWithRetry(handle, 0xFF, kFlashWrite, 0, 0, data, packetSize, 1000, 100, 3),
        1)
        << packetSize;
  unsigned int received = 7;
  EXPECT_EQ(
      MV_Proto_RecvDataWithRetry(handle, 0xFF, 0x002C, 0, 1000, 100, 0, nullptr, &received, 3), 1);
  MV_Port_Close(handle);
  EXPECT_TRUE(peer.Received(0).empty());
}

TEST(ProtoSelectiveRetry, PolicyIsCheckedAndKeptPerHandle) {
  EXPECT_EQ(MV_Proto_SetRetryPolicy(nullptr, MV_PROTO_RETRY_SELECTIVE), 0);
  loopback::UdpPeer device;
  MV_HANDLE handle = MV_Proto_OpenUdp("0.0.0.0", 0, "127.0.0.1", device.Port());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(MV_Proto_SetRetryPolicy(handle, MV_PROTO_RETRY_SELECTIVE), 1);
  EXPECT_EQ(MV_Proto_SetRetryPolicy(handle, 2), 0);
  EXPECT_EQ(MV_Proto_SetRetryPolicy(handle, -1), 0);
  EXPECT_EQ(MV_Proto_SetRetryPolicy(handle, MV_PROTO_RETRY_WHOLE_WINDOW), 1);
  MV_Port_Close(handle);
  EXPECT_EQ(MV_Proto_SetRetryPolicy(handle, MV_PROTO_RETRY_SELECTIVE), 0);
}

}  // namespace
