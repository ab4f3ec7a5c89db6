// The update protocol over UDP against the simulator and scripted peers:
// the exports' replies, whole transfers with and without faults, every way a
// running transfer is ended early, and requesters reading the port in place
// of its receive thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "morvane.h"
#include "morvane_sim/simulator.h"
#include "platform/clock.h"
#include "proto/KxProtoEngines.h"
#include "support/proto_test_util.h"
#include "support/bytes.h"
#include "support/later.h"
#include "support/loopback.h"
#include "support/sim_host.h"

using namespace morvane;
using namespace proto_test;
using morvane::testing_support::Later;
using morvane::testing_support::Pattern;
using morvane::testing_support::SimHost;
using morvane::testing_support::Text;

namespace {

// Loopback answers in microseconds; a short receive time-out keeps the
// retries after dropped replies quick.
constexpr KxExchangeTiming kFastTiming{1000, 20, 6};
constexpr uint16_t kFlashWrite = 0x002D;  // a flash-writing command the device acknowledges

class ProtoSimTest : public ::testing::Test {
 protected:
  void Start(const mvsim::FaultConfig &faults = {}, const mvsim::DeviceConfig &device = {}) {
    mvsim::SimConfig config;
    config.udp.enabled = true;
    config.udp.port = 0;
    config.faults = faults;
    config.device = device;
    host = std::make_unique<SimHost>(config);
    ASSERT_TRUE(host->Started()) << host->Error();
    sim = &host->sim();
    handle = MV_Proto_OpenUdp("0.0.0.0", 0, "127.0.0.1", sim->udp_port());
    ASSERT_NE(handle, nullptr);
    MV_Proto_SetWorkEnabled(handle, 1);
  }
  void TearDown() override {
    if (handle != nullptr) MV_Port_Close(handle);
    host.reset();
  }

  // Runs f with the engines of the handle, holding a reference as an export
  // does.
  template <typename F>
  auto WithEngines(F f) {
    KxHandleRef ref(handle);
    EXPECT_TRUE(ref);
    KxProtoEngines engines(*ref->Port(), ref->proto);
    return f(engines, *ref);
  }

  std::unique_ptr<SimHost> host;
  mvsim::Simulator *sim = nullptr;  // the host's
  MV_HANDLE handle = nullptr;
};

// Collects progress texts.
struct Progress {
  static void Record(const char *tag, const char *status, void *context) {
    static_cast<Progress *>(context)->lines.push_back(std::string(tag) + " " + status);
  }
  std::vector<std::string> lines;
};

TEST_F(ProtoSimTest, CommunicationTestAndVersionText) {
  Start();
  unsigned char buffer[64] = {};
  unsigned int received = 0;
  ASSERT_EQ(
      MV_Proto_CommunicationTest(handle, 0xFF, 1000, 1000, sizeof buffer, buffer, &received, 3), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), received), "MORVANE-SIM V1.0");
  EXPECT_EQ(WithEngines([](KxProtoEngines &, KxSdkHandle &h) { return h.proto.FirmwareVersion(); }),
            "MORVANE-SIM V1.0");
  EXPECT_EQ(sim->last_data(0x0020), Text("DEVICE??"));
  // A smaller buffer takes the front of the reply; without a buffer the
  // count is 0.
  ASSERT_EQ(MV_Proto_CommunicationTest(handle, 0xFF, 1000, 1000, 4, buffer, &received, 3), 1);
  EXPECT_EQ(received, 4u);
  ASSERT_EQ(MV_Proto_CommunicationTest(handle, 0xFF, 1000, 1000, 64, nullptr, &received, 3), 1);
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(MV_Proto_ClearParameters(handle, 0xFF, 1000, 1000, 3), 1);
  EXPECT_EQ(sim->counters().packets_of(0x00FD), 1u);
}

TEST_F(ProtoSimTest, Queries) {
  mvsim::DeviceConfig device;
  device.serial_text = "MV2024-000042";
  Start({}, device);
  EXPECT_EQ(MV_Proto_QueryBatteryLevel(handle, 1000), 85);  // "BAT:85"
  unsigned char serial[32] = {};
  ASSERT_EQ(MV_Proto_QuerySerialNumber(handle, serial, sizeof serial, 1000), 13);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(serial), 13), "MV2024-000042");
  EXPECT_EQ(MV_Proto_QuerySerialNumber(handle, serial, 4, 1000), 4);
  // The queries switch work on themselves.
  MV_Proto_SetWorkEnabled(handle, 0);
  EXPECT_EQ(MV_Proto_QueryBatteryLevel(handle, 1000), 85);
  EXPECT_EQ(MV_Proto_IsWorkEnabled(handle), 1);
}

TEST_F(ProtoSimTest, BatteryReplyWithoutNumber) {
  const char *texts[] = {"BAT:", "B", "BAT:-7%", "BAT: 12x"};
  const int levels[] = {0, 0, -7, 12};
  for (int i = 0; i < 4; ++i) {
    mvsim::DeviceConfig device;
    device.battery_text = texts[i];
    Start({}, device);
    EXPECT_EQ(MV_Proto_QueryBatteryLevel(handle, 1000), levels[i]) << texts[i];
    TearDown();
    handle = nullptr;
  }
  // No answer at all.
  mvsim::FaultConfig silent;
  silent.drop = 1.0;
  Start(silent);
  EXPECT_EQ(MV_Proto_QueryBatteryLevel(handle, 30), -1);
  unsigned char serial[8];
  EXPECT_EQ(MV_Proto_QuerySerialNumber(handle, serial, sizeof serial, 30), -1);
}

TEST_F(ProtoSimTest, RecvDataCopiesNoMoreThanAskedFor) {
  Start();
  const Bytes flash = Pattern(1024, 3);
  sim->fill_flash(0x1000, flash);
  unsigned char buffer[300];
  unsigned int received = 0;
  // Two requests (0x1000, 0x1100); the replies carry 512 bytes.
  ASSERT_EQ(MV_Proto_RecvDataWithRetry(handle, 0xFF, 0x002C, 0x1000, 1000, 1000, 300, buffer,
                                       &received, 3),
            1);
  EXPECT_EQ(received, 300u);
  EXPECT_EQ(Bytes(buffer, buffer + 300), Bytes(flash.begin(), flash.begin() + 300));
  EXPECT_EQ(sim->counters().packets_of(0x002C), 2u);
}

TEST_F(ProtoSimTest, ReadFlashStopsOnceEnoughArrived) {
  Start();
  const Bytes flash = Pattern(4096, 5);
  sim->fill_flash(0x20000, flash);
  std::vector<unsigned char> buffer(300, 0xEE);
  Progress progress;
  ASSERT_EQ(MV_Proto_ReadFlash(handle, 0x20000, buffer.data(), 300, nullptr, &Progress::Record,
                               &progress),
            1);
  EXPECT_EQ(buffer, Bytes(flash.begin(), flash.begin() + 300));
  // The second request's reply carries 256 bytes where 44 were missing.
  EXPECT_EQ(progress.lines,
            (std::vector<std::string>{"ReadData 0.00%", "ReadData 85.33%", "ReadData 170.67%"}));
  EXPECT_EQ(sim->counters().packets_of(0x002C), 2u);
  // Past the end of flash the device sends empty replies: too few bytes.
  std::vector<unsigned char> untouched(512, 0xEE);
  EXPECT_EQ(MV_Proto_ReadFlash(handle, (8u << 20) - 256, untouched.data(), 512, nullptr, nullptr,
                               nullptr),
            0);
  EXPECT_EQ(untouched, std::vector<unsigned char>(512, 0xEE));
}

TEST_F(ProtoSimTest, ProgramUpdate) {
  Start();
  const Bytes program = Pattern(1000, 9);
  Progress progress;
  ASSERT_EQ(MV_Proto_UpdateProgramFromData(handle, program.data(), 1000, nullptr, &Progress::Record,
                                           &progress),
            1);
  EXPECT_TRUE(sim->program_complete());
  EXPECT_EQ(sim->program(), program);
  EXPECT_EQ(progress.lines,
            (std::vector<std::string>{"WriteData 0.00%", "WriteData 25.60%", "WriteData 51.20%",
                                      "WriteData 76.80%", "WriteData 100.00%"}));
  const std::string path = ::testing::TempDir() + "proto_program.bin";
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const Bytes fromFile = Pattern(700, 11);
  std::fwrite(fromFile.data(), 1, fromFile.size(), f);
  std::fclose(f);
  ASSERT_EQ(MV_Proto_UpdateProgramFromFile(handle, path.c_str(), nullptr, nullptr, nullptr), 1);
  std::remove(path.c_str());
  EXPECT_EQ(sim->program(), fromFile);
}

TEST_F(ProtoSimTest, StopAtBootCatchesTheBootLoader) {
  Start();
  EXPECT_EQ(MV_Proto_StopAtBootBySenda(handle), 1);
  EXPECT_GE(sim->counters().boot_answers, 1u);
}

TEST_F(ProtoSimTest, SendOnlyOperationsReachTheDevice) {
  Start();
  ASSERT_EQ(MV_Proto_SetBluetoothNameAndPassword(handle, "MV-80", "1234"), 1);
  ASSERT_EQ(MV_Proto_SetPTPBasicParameters(handle, 1, 2, 3, 4, 5, 6, 7, 8, 9), 1);
  // The device answers neither; the next exchange shows both arrived first.
  ASSERT_EQ(MV_Proto_ClearParameters(handle, 0xFF, 1000, 1000, 3), 1);
  EXPECT_EQ(sim->last_data(0x0061), Text(std::string("MV-80\0"
                                                     "1234\0",
                                                     11)));
  EXPECT_EQ(sim->last_data(0x0060).size(), 16u);
}

// ---- Whole transfers ---------------------------------------------------------

struct TransferCase {
  const char *name;
  uint32_t size;
  uint32_t window;
  bool faults;
};
// Names the row in test listings, which would show its bytes otherwise.
void PrintTo(const TransferCase &c, std::ostream *out) { *out << c.name; }

class ProtoTransferTest : public ProtoSimTest,
                          public ::testing::WithParamInterface<TransferCase> {};

TEST_P(ProtoTransferTest, WriteAndReadBack) {
  const TransferCase &c = GetParam();
  mvsim::FaultConfig faults;
  if (c.faults) {
    faults.seed = 20240;
    faults.drop = 0.05;
    faults.corrupt = 0.01;
    faults.reorder = 0.02;
  }
  // The handle is the UDP open's own, check flags off: a spoiled reply
  // must cost only itself, and must not reach the data read.
  Start(faults);
  const uint32_t size = c.size;
  const uint16_t packetSize = 1024;
  const Bytes image = Pattern(size, 77);
  const bool written = WithEngines([&](KxProtoEngines &e, KxSdkHandle &) {
    return e.Write(0xFF, kFlashWrite, 0, image.data(), size, packetSize, c.window, kFastTiming, {});
  });
  ASSERT_TRUE(written);
  EXPECT_TRUE(sim->flash(0, size) == image);
  const KxReceivedPacket read = WithEngines([&](KxProtoEngines &e, KxSdkHandle &) {
    return e.Read(0xFF, 0x002C, 0, size, c.window, kFastTiming, {});
  });
  EXPECT_EQ(read.data.size(), size);
  EXPECT_TRUE(read.data == image);
  if (c.faults) {
    // Both engines sent packets again, for replies lost and for replies
    // spoiled.
    const mvsim::Counters counters = sim->counters();
    EXPECT_GT(counters.packets_of(kFlashWrite), size / packetSize);
    EXPECT_GT(counters.packets_of(0x002C), size / KxProtoEngines::kReadRequestBytes);
    EXPECT_GT(counters.replies_dropped, 0u);
    EXPECT_GT(counters.replies_corrupted, 0u);
  }
}

// A whole mebibyte on a clean link. Every fault costs a receive time-out and
// a pause, so the faulty rows move only as much as shows several of each
// (128 KiB meets some tens of lost and several spoiled replies).
INSTANTIATE_TEST_SUITE_P(, ProtoTransferTest,
                         ::testing::Values(TransferCase{"Window1", 1u << 20, 1, false},
                                           TransferCase{"Window16", 1u << 20, 16, false},
                                           TransferCase{"Window1Faults", 128u << 10, 1, true},
                                           TransferCase{"Window16Faults", 128u << 10, 16, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The selective retry policy ---------------------------------------------

// The tool's way of writing and verifying: a window per call, then the
// flash read back a window per call, over a link that loses, spoils,
// reorders and repeats replies. Every resend makes duplicates on the device
// and duplicate replies on the host; neither may reach the flash or the data.
TEST_F(ProtoSimTest, SelectiveWriteAndReadBackAreByteExactOverFaults) {
  mvsim::FaultConfig faults;
  faults.seed = 4711;
  faults.drop = 0.05;
  faults.corrupt = 0.01;
  faults.reorder = 0.02;
  faults.duplicate = 0.02;
  constexpr uint32_t kSize = 128u << 10, kPacket = 256;
  for (uint32_t window : {1u, 16u}) {
    SCOPED_TRACE("window " + std::to_string(window));
    Start(faults);
    ASSERT_EQ(MV_Proto_SetRetryPolicy(handle, MV_PROTO_RETRY_SELECTIVE), 1);
    const Bytes image = Pattern(kSize, static_cast<uint8_t>(window));
    const uint32_t step = window * kPacket;
    for (uint32_t done = 0; done < kSize; done += step)
      ASSERT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, kFlashWrite, done, step,
                                           image.data() + done, kPacket, 1000, 300, 20),
                1)
          << "at " << done;
    EXPECT_TRUE(sim->flash(0, kSize) == image);
    Bytes read(kSize, 0);
    for (uint32_t done = 0; done < kSize; done += step) {
      unsigned int received = 0;
      ASSERT_EQ(MV_Proto_RecvDataWithRetry(handle, 0xFF, 0x002C, done, 1000, 300, step,
                                           read.data() + done, &received, 20),
                1)
          << "at " << done;
      ASSERT_EQ(received, step);
    }
    EXPECT_TRUE(read == image);
    const mvsim::Counters counters = sim->counters();
    EXPECT_GT(counters.replies_dropped, 0u);
    EXPECT_GT(counters.replies_corrupted, 0u);
    EXPECT_GT(counters.replies_duplicated, 0u);
    // Packets went again, but nowhere near every window whole: at window 16
    // that would be most of them, as most windows meet a fault.
    const uint64_t packets = kSize / kPacket;
    EXPECT_GT(counters.packets_of(kFlashWrite), packets);
    EXPECT_LT(counters.packets_of(kFlashWrite), packets + packets / 2);
    TearDown();
    handle = nullptr;
  }
}

// A device that never answers fails the selective policy no earlier than
// the whole-window one: retries times (receive time-out + the pause).
TEST_F(ProtoSimTest, DeadDeviceFailsNoEarlierThanUnderTheWholeWindowPolicy) {
  mvsim::FaultConfig silent;
  silent.drop = 1.0;
  constexpr uint32_t kRetries = 3, kReceiveTimeout = 40;
  const uint64_t bound = kRetries * (kReceiveTimeout + KxProtoEngines::kRetryPauseMs);
  const Bytes data = Pattern(16 * 256);
  for (int policy : {MV_PROTO_RETRY_WHOLE_WINDOW, MV_PROTO_RETRY_SELECTIVE}) {
    Start(silent);
    ASSERT_EQ(MV_Proto_SetRetryPolicy(handle, policy), 1);
    uint64_t start = NowMs();
    EXPECT_EQ(MV_Proto_SendPackageAndRecvResponseWithRetry(handle, 0xFF, 0x0020, 0, 0, nullptr,
                                                           1000, kReceiveTimeout, 0, nullptr,
                                                           nullptr, kRetries),
              0);
    EXPECT_GE(NowMs() - start, bound) << "exchange, policy " << policy;
    start = NowMs();
    EXPECT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, kFlashWrite, 0, 16 * 256, data.data(), 256,
                                         1000, kReceiveTimeout, kRetries),
              0);
    EXPECT_GE(NowMs() - start, bound) << "window, policy " << policy;
    TearDown();
    handle = nullptr;
  }
}

// ---- Acknowledgements in reverse order ---------------------------------------

// A device that collects a batch of requests and acknowledges them last
// first.
class ReversingPeer {
 public:
  explicit ReversingPeer(size_t batch) : batch_(batch), thread_([this] { Run(); }) {}
  ~ReversingPeer() {
    stop_.store(true);
    thread_.join();
  }
  uint16_t port() const { return socket_.Port(); }

 private:
  void Run() {
    KxPacketAssembler parser;
    std::vector<Bytes> acks;
    uint16_t host = 0;
    while (!stop_.load()) {
      for (uint8_t byte : socket_.Receive(10, &host))
        if (parser.Feed(byte))
          acks.push_back(Packet(0xFE, parser.Command(), parser.Parameter(), {}));
      if (acks.size() < batch_) continue;
      for (auto it = acks.rbegin(); it != acks.rend(); ++it) socket_.SendTo(host, *it);
      acks.clear();
    }
  }

  const size_t batch_;
  loopback::UdpPeer socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ProtoReverseOrder, WindowAcknowledgedLastFirstSucceeds) {
  ReversingPeer peer(16);
  ASSERT_NE(peer.port(), 0);
  MV_HANDLE handle = MV_Proto_OpenUdp("0.0.0.0", 0, "127.0.0.1", peer.port());
  ASSERT_NE(handle, nullptr);
  MV_Proto_SetWorkEnabled(handle, 1);
  const Bytes data = Pattern(16 * 256);
  EXPECT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, kFlashWrite, 0x4000, 16 * 256, data.data(),
                                       256, 1000, 5000, 1),
            1);
  MV_Port_Close(handle);
}

// ---- Ending a transfer early ------------------------------------------------

TEST_F(ProtoSimTest, CancelFromAnotherThreadStopsAtTheNextWindow) {
  Start();
  const Bytes image = Pattern(8u << 20);
  int cancel = 0;
  Progress progress;
  bool written = true;
  {
    Later later(30, [&] { __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED); });
    written = WithEngines([&](KxProtoEngines &e, KxSdkHandle &) {
      return e.Write(0xFF, kFlashWrite, 0, image.data(), static_cast<uint32_t>(image.size()), 256,
                     1, kFastTiming, {&cancel, &Progress::Record, &progress});
    });
  }
  EXPECT_FALSE(written);
  ASSERT_FALSE(progress.lines.empty());
  EXPECT_EQ(progress.lines.back(), "WriteData Canceled");
}

// A device that never answers, and a receive time-out of a minute: each way
// of ending work from another thread ends the engine at once.
TEST_F(ProtoSimTest, WorkDisabledOrPortClosedEndsAWaitAtOnce) {
  mvsim::FaultConfig silent;
  silent.drop = 1.0;
  const std::function<void(MV_HANDLE)> stops[] = {
      [](MV_HANDLE h) { MV_Proto_SetWorkEnabled(h, 0); },
      [](MV_HANDLE h) { MV_Port_Close(h); },
  };
  for (const auto &stop : stops) {
    Start(silent);
    const uint64_t start = NowMs();
    int result = -1;
    {
      Later later(50, [&, h = handle] { stop(h); });
      unsigned char buffer[16];
      unsigned int received = 0;
      result = MV_Proto_SendPackageAndRecvResponseWithRetry(
          handle, 0xFF, 0x0020, 0, 0, nullptr, 1000, 60000, sizeof buffer, buffer, &received, 6);
    }
    EXPECT_EQ(result, 0);
    EXPECT_LT(NowMs() - start, 20000u);
    TearDown();
    handle = nullptr;
    host.reset();
  }
}

TEST_F(ProtoSimTest, LinkCutMidTransferEndsTheEngineWithFailure) {
  mvsim::FaultConfig cut;
  cut.cut_after_received = 200 * 1024;  // a fifth into a 1 MiB write
  Start(cut);
  const Bytes image = Pattern(1u << 20);
  const bool written = WithEngines([&](KxProtoEngines &e, KxSdkHandle &) {
    return e.Write(0xFF, kFlashWrite, 0, image.data(), 1u << 20, 1024, 16, kFastTiming, {});
  });
  EXPECT_FALSE(written);
  EXPECT_EQ(sim->counters().links_cut, 1u);
}

TEST_F(ProtoSimTest, PortClosedMidTransferEndsTheEngine) {
  Start();
  const Bytes image = Pattern(8u << 20);
  int result = -1;
  {
    Later later(30, [h = handle] { MV_Port_Close(h); });
    result = MV_Proto_UpdateProgramFromData(
        handle, image.data(), static_cast<unsigned int>(image.size()), nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(MV_Port_IsOpened(handle), 0);  // closed and released
  handle = nullptr;
}

// ---- Reading in place of the receive thread --------------------------------

// What the received event saw, and on which threads.
struct ReceivedLog {
  static void Record(MV_HANDLE, const unsigned char *data, int count, void *user) {
    auto *log = static_cast<ReceivedLog *>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->bytes.insert(log->bytes.end(), data, data + count);
    log->threads.push_back(std::this_thread::get_id());
  }
  std::mutex mutex;
  Bytes bytes;
  std::vector<std::thread::id> threads;
};

// A device played by the test thread on a loopback socket, for a requester
// on a thread of its own that writes one packet at a time.
class InPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = MV_Proto_OpenUdp("127.0.0.1", 0, "127.0.0.1", device.Port());
    ASSERT_NE(handle, nullptr);
    MV_Proto_SetWorkEnabled(handle, 1);
  }
  void TearDown() override {
    if (handle != nullptr) MV_Port_Close(handle);
    if (requester.joinable()) requester.join();
  }
  // Writes `packets` packets of 256 bytes, each an exchange of its own, as
  // window 1 does; the result in written.
  void StartRequester(int packets, uint32_t receiveTimeout) {
    requester = std::thread([this, packets, receiveTimeout] {
      requesterId = std::this_thread::get_id();
      const Bytes data = Pattern(256);
      bool all = true;
      for (int i = 0; all && i < packets; ++i) {
        all = MV_Proto_SendDataWithRetry(handle, 0xFF, kFlashWrite, 256u * i, 256, data.data(), 256,
                                         1000, receiveTimeout, 1) == 1;
      }
      written = all;
    });
  }
  // The next packet's acknowledgement, as the device would send it; empty
  // when no packet came.
  Bytes NextAck() {
    const Bytes packet = device.Receive(5000, &hostPort);
    if (packet.size() < kPacketHeaderSize) return {};
    uint32_t parameter;
    std::memcpy(&parameter, packet.data() + 4, sizeof parameter);
    return Packet(0xFE, kFlashWrite, parameter, {});
  }

  loopback::UdpPeer device;
  uint16_t hostPort = 0;
  MV_HANDLE handle = nullptr;
  std::thread requester;
  std::thread::id requesterId;
  std::atomic<bool> written{false};
};

// Whichever thread reads the port, every received byte takes the receive
// path once and in order: the update packets, MV_Port_Read's queue, the
// received event and the port's own queue. Bytes that come after the transfer, when no requester
// reads, are the receive thread's again.
TEST_F(InPlaceTest, EveryByteTakesTheReceivePathInOrder) {
  ReceivedLog log;
  ASSERT_EQ(MV_Port_AddOnPortReceivedEvent(&ReceivedLog::Record, &log), 1);
  constexpr int kPackets = 40;
  StartRequester(kPackets, 5000);
  Bytes sent;
  for (int i = 0; i < kPackets; ++i) {
    const Bytes ack = NextAck();
    ASSERT_FALSE(ack.empty()) << "packet " << i;
    ASSERT_TRUE(device.SendTo(hostPort, ack));
    sent.insert(sent.end(), ack.begin(), ack.end());
  }
  requester.join();
  EXPECT_TRUE(written.load());
  const Bytes status = Text("status after the transfer");
  ASSERT_TRUE(device.SendTo(hostPort, status));
  sent.insert(sent.end(), status.begin(), status.end());
  Bytes queued(sent.size());
  EXPECT_EQ(MV_Port_Read(handle, queued.data(), static_cast<int>(queued.size()), 5000),
            static_cast<int>(sent.size()));
  MV_Port_RemoveOnPortReceivedEvent(&ReceivedLog::Record);
  EXPECT_EQ(queued, sent);
  Bytes portQueue(sent.size());
  {
    KxHandleRef ref(handle);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Port()->Read(portQueue.data(), static_cast<int32_t>(portQueue.size()), 1000),
              static_cast<int32_t>(sent.size()));
  }
  EXPECT_EQ(portQueue, sent);
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_EQ(log.bytes, sent);
  // The first acknowledgement comes while the receive thread still reads;
  // it then makes way, which is what puts this test on the in-place path.
  EXPECT_NE(std::count(log.threads.begin(), log.threads.end(), requesterId), 0);
  EXPECT_NE(log.threads.back(), requesterId);
}

// A requester reading the port itself for an acknowledgement that never
// comes, with a receive time-out of a minute: disabling work or closing the
// port from another thread ends its wait at once.
TEST_F(InPlaceTest, WorkDisabledOrPortClosedEndsAReadInPlace) {
  const std::function<void(MV_HANDLE)> stops[] = {
      [](MV_HANDLE h) { MV_Proto_SetWorkEnabled(h, 0); },
      [](MV_HANDLE h) { MV_Port_Close(h); },
  };
  for (const auto &stop : stops) {
    if (handle == nullptr) SetUp();
    StartRequester(4, 60000);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(device.SendTo(hostPort, NextAck())) << i;
    // The fourth packet is here: the requester took the third
    // acknowledgement and now waits for this one.
    ASSERT_FALSE(NextAck().empty());
    const uint64_t start = NowMs();
    stop(handle);
    requester.join();
    EXPECT_FALSE(written.load());
    EXPECT_LT(NowMs() - start, 20000u);
    MV_Port_Close(handle);
    handle = nullptr;
  }
}

}  // namespace
