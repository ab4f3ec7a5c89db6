// The update protocol over a handle: the received-packet list and its
// waits, the exports' packets, and transfers against the simulator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "io/transports/KxMemoryIO.h"
#include "morvane.h"
#include "platform/clock.h"
#include "proto/KxProtoEngines.h"
#include "proto/KxProtoState.h"
#include "proto/KxUpdatePacket.h"
#include "support/proto_test_util.h"
#include "support/bytes.h"
#include "support/later.h"

using namespace morvane;

namespace {

using namespace proto_test;
using morvane::testing_support::Later;
using morvane::testing_support::Pattern;
using morvane::testing_support::Text;

// ---- The received-packet list ---------------------------------------------

class ProtoStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(port.Open(64u));
    state.SetWorkEnabled(true);
  }
  // Feeds a whole packet in a single Receive call; the size is cast to int32_t, so packets here
  // stay far below 2^31 bytes.
  void Deliver(const Bytes &bytes) {
    state.Receive(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  // Backs the waits only; AwaitReplies and Pause take it along with the state, and the stop test
  // shows that closing it ends a wait.
  KxMemoryIO port;
  KxProtoState state;
};

// Three packets arrive and two share command 0x002E and parameter 0x100. TakeReply removes one
// match per call in arrival order, returns false once none is left, and returns false for an
// unseen parameter.
TEST_F(ProtoStateTest, RepliesOfOneRequestAreTakenOldestFirst) {
  Deliver(Packet(0xFE, 0x002E, 0x100, Text("first")));
  Deliver(Packet(0xFE, 0x0020, 0, Text("other")));
  Deliver(Packet(0xFE, 0x002E, 0x100, Text("second")));
  KxReceivedPacket reply;
  ASSERT_TRUE(state.TakeReply(0x002E, 0x100, &reply));
  EXPECT_EQ(reply.data, Text("first"));
  ASSERT_TRUE(state.TakeReply(0x002E, 0x100, &reply));
  EXPECT_EQ(reply.data, Text("second"));
  EXPECT_FALSE(state.TakeReply(0x002E, 0x100, &reply));
  EXPECT_FALSE(state.TakeReply(0x002E, 0x200, &reply));
  EXPECT_EQ(state.ReceivedCount(), 1u);  // the other command stays
}

// The packet is fed seven bytes at a time, and only the last chunk may be shorter. The reply must
// still come out whole, so the state has to carry a partial packet over from one Receive call to
// the next.
TEST_F(ProtoStateTest, PacketsSplitAcrossChunksAreJoined) {
  const Bytes packet = Packet(0xFE, 0x002C, 0x40, Bytes(100, 0x5A));
  for (size_t i = 0; i < packet.size(); i += 7)
    state.Receive(packet.data() + i, static_cast<int32_t>(std::min<size_t>(7, packet.size() - i)));
  KxReceivedPacket reply;
  ASSERT_TRUE(state.TakeReply(0x002C, 0x40, &reply));
  EXPECT_EQ(reply.data, Bytes(100, 0x5A));
}

// Before any reply the version text is empty and its time is 0. A 0x0020 packet replaces the text
// with its data and sets a nonzero time. A 0x0021 packet leaves both as they were.
TEST_F(ProtoStateTest, VersionTextIsTheLastCommunicationReply) {
  EXPECT_EQ(state.FirmwareVersion(), "");
  EXPECT_EQ(state.FirmwareVersionTime(), 0u);
  Deliver(Packet(0xFE, 0x0020, 0, Text("MV-80 FIRMWARE V2.10")));
  EXPECT_EQ(state.FirmwareVersion(), "MV-80 FIRMWARE V2.10");
  EXPECT_NE(state.FirmwareVersionTime(), 0u);
  Deliver(Packet(0xFE, 0x0020, 0, Text("V3")));
  // The shorter text replaces the longer one completely, so no stale tail from "MV-80 FIRMWARE
  // V2.10" may remain.
  EXPECT_EQ(state.FirmwareVersion(), "V3");  // nothing of the longer text left
  Deliver(Packet(0xFE, 0x0020, 0, Bytes(300, 'x')));
  // A 300-byte reply is kept only up to 255 characters.
  EXPECT_EQ(state.FirmwareVersion(), std::string(255, 'x'));
  Deliver(Packet(0xFE, 0x0021, 0, Text("not a version")));
  EXPECT_EQ(state.FirmwareVersion(), std::string(255, 'x'));
}

// Replies arrive before the wait and in reverse order (512, 256, 0). The output still follows the
// order of the pending deque, not the order of arrival.
TEST_F(ProtoStateTest, RepliesInReverseOrderAreCollectedInRequestOrder) {
  for (uint32_t p : {512u, 256u, 0u}) Deliver(Packet(0xFE, 0x002D, p, Text(std::to_string(p))));
  std::deque<uint32_t> pending{0, 256, 512};
  std::vector<KxReceivedPacket> out;
  // The start time is passed apart from the timeout of 1000, so the wait's deadline is reckoned
  // from that start.
  ASSERT_TRUE(state.AwaitReplies(port, 0x002D, &pending, NowMs(), 1000, &out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].data, Text("0"));
  EXPECT_EQ(out[1].data, Text("256"));
  EXPECT_EQ(out[2].data, Text("512"));
}

TEST_F(ProtoStateTest, ReplyArrivingDuringTheWaitIsTaken) {
  std::deque<uint32_t> pending{7};
  std::vector<KxReceivedPacket> out;
  // Later runs the delivery from another thread after a short delay, so the reply comes while
  // AwaitReplies is already waiting.
  Later reply(20, [&] { Deliver(Packet(0xFE, 0x0020, 7, Text("late"))); });
  // The timeout is a minute, yet the wait has to end as soon as the late reply is in the list.
  ASSERT_TRUE(state.AwaitReplies(port, 0x0020, &pending, NowMs(), 60000, &out));
  EXPECT_EQ(out.at(0).data, Text("late"));
}

// A waiter sleeps until the list could satisfy it; packets leaving the list
// from another thread must not leave it asleep past its reply.
TEST_F(ProtoStateTest, ReplyAfterTheListWasClearedElsewhereIsTaken) {
  // Three unrelated parameters fill the list before the wait, so the waiter starts with a list
  // that cannot satisfy it.
  for (uint32_t p : {1u, 2u, 3u}) Deliver(Packet(0xFE, 0x0020, p, {}));
  std::deque<uint32_t> pending{5};
  std::vector<KxReceivedPacket> out;
  // The clear and the new reply happen together on the other thread. A waiter that only woke on
  // additions, or that missed the change in the list, would sleep until its minute ran out.
  Later other(20, [&] {
    state.ClearReceived();
    Deliver(Packet(0xFE, 0x0020, 5, Text("five")));
  });
  const uint64_t start = NowMs();
  ASSERT_TRUE(state.AwaitReplies(port, 0x0020, &pending, start, 60000, &out));
  EXPECT_EQ(out.at(0).data, Text("five"));
  // The 20000 bound is well under the 60000 timeout, so passing shows the reply ended the wait
  // rather than the clock.
  EXPECT_LT(NowMs() - start, 20000u);
}

TEST_F(ProtoStateTest, WaitRunsOutItsTimeOut) {
  std::deque<uint32_t> pending{7};
  std::vector<KxReceivedPacket> out;
  // A reply for parameter 8 does not answer a wait for parameter 7, so the wait must run its full
  // time.
  Deliver(Packet(0xFE, 0x0020, 8, {}));  // another parameter does not end it
  const uint64_t start = NowMs();
  EXPECT_FALSE(state.AwaitReplies(port, 0x0020, &pending, start, 30, &out));
  // The failure must not come early; at least the 30 given have to pass from the start.
  EXPECT_GE(NowMs() - start, 30u);
  // On timeout the unanswered parameter stays in the pending deque.
  EXPECT_EQ(pending.size(), 1u);
}

// Each way of stopping work, done from another thread while a wait of a
// minute runs, ends that wait at once.
TEST(ProtoStateWait, StoppingWorkEndsEveryWaitAtOnce) {
  using Stop = void (*)(KxMemoryIO &, KxProtoState &);
  // Two ways to stop: clearing the work flag, or closing the port and then waking every waiter.
  const Stop stops[] = {
      [](KxMemoryIO &, KxProtoState &state) { state.SetWorkEnabled(false); },
      [](KxMemoryIO &port, KxProtoState &state) {
        port.Close();
        state.WakeAll();  // as the handle's closed callback does
      },
  };
  using Wait = bool (*)(KxMemoryIO &, KxProtoState &);
  // Two kinds of wait, each with a minute's limit: AwaitReplies for a reply that never comes, and
  // Pause. Pause gives no result here, so its lambda returns false and only the elapsed time is
  // checked.
  const Wait waits[] = {
      [](KxMemoryIO &port, KxProtoState &state) {
        std::deque<uint32_t> pending{1};
        std::vector<KxReceivedPacket> out;
        return state.AwaitReplies(port, 0x0020, &pending, NowMs(), 60000, &out);
      },
      [](KxMemoryIO &port, KxProtoState &state) {
        state.Pause(port, 60000);
        return false;
      },
  };
  // Every stop is paired with every wait, four runs in all. Each run gets a fresh port and state,
  // so a stopped state never carries into the next run.
  for (Stop stop : stops) {
    for (Wait wait : waits) {
      KxMemoryIO port;
      KxProtoState state;
      ASSERT_TRUE(port.Open(64u));
      state.SetWorkEnabled(true);
      const uint64_t start = NowMs();
      // Declared after port and state, so it is destroyed before them when the inner loop body
      // ends.
      Later later(20, [&] { stop(port, state); });
      EXPECT_FALSE(wait(port, state));
      EXPECT_LT(NowMs() - start, 20000u);
    }
  }
}

// ---- Exports whose packets can be seen in a memory buffer -----------------

class ProtoMemoryTest : public ::testing::Test {
 protected:
  // Packets written through this handle collect in a memory buffer of 1 << 20 bytes. Written reads
  // them back to compare with the expected packets.
  void SetUp() override {
    handle = MV_Port_OpenMemoryBuffer(1 << 20);
    ASSERT_NE(handle, nullptr);
    MV_Proto_SetWorkEnabled(handle, 1);
  }
  void TearDown() override { MV_Port_Close(handle); }

  // Copies the buffer's current contents, from its data pointer up to its data length.
  Bytes Written() const {
    const unsigned char *p = MV_Port_GetMemoryBufferDataPointer(handle);
    return Bytes(p, p + MV_Port_GetMemoryBufferDataLength(handle));
  }

  MV_HANDLE handle = nullptr;
};

// Every call shown returns 0, whether it enables or disables. Any nonzero argument, here 7,
// enables work again.
TEST_F(ProtoMemoryTest, WorkFlag) {
  EXPECT_EQ(MV_Proto_IsWorkEnabled(handle), 1);
  EXPECT_EQ(MV_Proto_SetWorkEnabled(handle, 0), 0);
  EXPECT_EQ(MV_Proto_IsWorkEnabled(handle), 0);
  EXPECT_EQ(MV_Proto_SetWorkEnabled(handle, 0), 0);
  EXPECT_EQ(MV_Proto_SetWorkEnabled(handle, 7), 0);
  EXPECT_EQ(MV_Proto_IsWorkEnabled(handle), 1);
}

// The data is the 200-byte name, a zero byte, the second string, and another zero byte. With 54
// bytes that makes 200+1+54+1 = 256, which is sent. With 55 it makes 257, which is refused and
// nothing is written. An empty second string gives 202 bytes and is sent.
TEST_F(ProtoMemoryTest, NamePairs) {
  const std::string name(200, 'N');
  struct {
    int (*send)(MV_HANDLE, const char *, const char *);
    uint16_t command;
    size_t secondLength;
    int result;
  } const cases[] = {
      {MV_Proto_SetBluetoothNameAndPassword, 0x0061, 55, 0},  // 257 bytes: too long
      {MV_Proto_SetBluetoothNameAndPassword, 0x0061, 54, 1},
      {MV_Proto_SetSystemNameAndSerialNumber, 0x0064, 55, 0},
      {MV_Proto_SetSystemNameAndSerialNumber, 0x0064, 54, 1},
      {MV_Proto_SetSystemNameAndSerialNumber, 0x0064, 0, 1},
  };
  for (const auto &c : cases) {
    MV_Port_ClearMemoryBufferData(handle);
    const std::string second(c.secondLength, 'p');
    EXPECT_EQ(c.send(handle, name.c_str(), second.c_str()), c.result) << c.secondLength;
    Bytes expected;
    // Only a successful call builds an expected packet; after a refusal, expected stays empty, so
    // the buffer must hold no bytes at all.
    if (c.result == 1) {
      Bytes block = Text(name);
      block.push_back(0);
      block.insert(block.end(), second.begin(), second.end());
      block.push_back(0);
      expected = Packet(0xFF, c.command, 0, block);
    }
    EXPECT_EQ(Written(), expected) << c.secondLength;
  }
  // The largest accepted block of 256 data bytes makes a 268-byte packet, twelve bytes of framing.
  EXPECT_EQ(Packet(0xFF, 0x0061, 0, Bytes(256)).size(), 268u);
  // A null name or a null second string is refused.
  EXPECT_EQ(MV_Proto_SetBluetoothNameAndPassword(handle, nullptr, "x"), 0);
  EXPECT_EQ(MV_Proto_SetSystemNameAndSerialNumber(handle, "x", nullptr), 0);
}

// The nine values pack into sixteen bytes. 0x01020304 goes big-endian as 01 02 03 04. 0x105, 6, 7
// and 0x1FF each keep one low byte: 05, 06, 07, FF. 0x1234 and 0xABCD go little-endian as 34 12
// and CD AB. -1 and 0x10000 keep their low sixteen bits: FF FF and 00 00.
TEST_F(ProtoMemoryTest, BasicParameterBlock) {
  ASSERT_EQ(MV_Proto_SetPTPBasicParameters(handle, 0x01020304, 0x105, 6, 7, 0x1FF, 0x1234, 0xABCD,
                                           -1, 0x10000),
            1);
  EXPECT_EQ(Written(), Packet(0xFF, 0x0060, 0,
                              {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFF, 0x34, 0x12, 0xCD,
                               0xAB, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST_F(ProtoMemoryTest, WindowsSendEveryPacketBeforeWaiting) {
  // The 600 bytes split at the packet size of 256 into 256, 256 and 88. Each packet's parameter is
  // the start plus its offset: 0x10000, 0x10100, 0x10200. All three are written before the call
  // fails for want of an acknowledgement.
  const Bytes data = Pattern(600);
  // No acknowledgement can come: one attempt, then failure.
  EXPECT_EQ(
      MV_Proto_SendDataWithRetry(handle, 0xAF, 0x002D, 0x10000, 600, data.data(), 256, 1000, 1, 1),
      0);
  Bytes expected = Packet(0xAF, 0x002D, 0x10000, Bytes(data.begin(), data.begin() + 256));
  const Bytes second = Packet(0xAF, 0x002D, 0x10100, Bytes(data.begin() + 256, data.begin() + 512));
  const Bytes third = Packet(0xAF, 0x002D, 0x10200, Bytes(data.begin() + 512, data.end()));
  expected.insert(expected.end(), second.begin(), second.end());
  expected.insert(expected.end(), third.begin(), third.end());
  EXPECT_EQ(Written(), expected);

  MV_Port_ClearMemoryBufferData(handle);
  unsigned char buffer[300];
  unsigned int received = 99;
  // Asking for 300 bytes in packets of 256 sends two requests with no data, at 0x800 and at 0x800
  // + 256 = 0x900.
  EXPECT_EQ(
      MV_Proto_RecvDataWithRetry(handle, 0xFF, 0x002C, 0x800, 1000, 1, 300, buffer, &received, 1),
      0);
  expected = Packet(0xFF, 0x002C, 0x800, {});
  const Bytes request2 = Packet(0xFF, 0x002C, 0x900, {});
  expected.insert(expected.end(), request2.begin(), request2.end());
  EXPECT_EQ(Written(), expected);
  EXPECT_EQ(received, 99u);  // untouched on failure
}

TEST_F(ProtoMemoryTest, NothingIsSentWhenThereIsNothingToDo) {
  // Each call below must write nothing, which the final check on the buffer confirms.
  const unsigned char data[4] = {1, 2, 3, 4};
  // A retry count of 0 makes no attempt.
  EXPECT_EQ(MV_Proto_SendPackageAndRecvResponseWithRetry(handle, 0xFF, 0x0020, 0, 4, data, 100, 100,
                                                         0, nullptr, nullptr, 0),
            0);
  EXPECT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, 0x002D, 0, 4, data, 256, 100, 100, 0), 0);
  EXPECT_EQ(MV_Proto_ClearParameters(handle, 0xFF, 100, 100, 0), 0);
  // A window of no bytes is done at once.
  EXPECT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, 0x002D, 0, 0, nullptr, 256, 100, 100, 1), 1);
  EXPECT_EQ(MV_Proto_RecvDataWithRetry(handle, 0xFF, 0x002C, 0, 100, 100, 0, nullptr, nullptr, 1),
            1);
  // Missing data or a packet size of 0 fail rather than crash or spin.
  EXPECT_EQ(MV_Proto_SendPackageAndRecvResponseWithRetry(handle, 0xFF, 0x0020, 0, 4, nullptr, 100,
                                                         100, 0, nullptr, nullptr, 1),
            0);
  EXPECT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, 0x002D, 0, 4, nullptr, 256, 100, 100, 1), 0);
  EXPECT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, 0x002D, 0, 4, data, 0, 100, 100, 1), 0);
  // An empty or missing program file opens no exchange.
  const std::string empty = ::testing::TempDir() + "proto_empty_program.bin";
  // Opening for writing and closing at once leaves an empty file at that path.
  std::fclose(std::fopen(empty.c_str(), "wb"));
  EXPECT_EQ(MV_Proto_UpdateProgramFromFile(handle, empty.c_str(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(MV_Proto_UpdateProgramFromFile(handle, (empty + ".missing").c_str(), nullptr, nullptr,
                                           nullptr),
            0);
  EXPECT_EQ(MV_Proto_UpdateProgramFromFile(handle, nullptr, nullptr, nullptr, nullptr), 0);
  std::remove(empty.c_str());
  EXPECT_EQ(Written(), Bytes());
}

TEST_F(ProtoMemoryTest, EnginesWithNothingToTransferSendNothing) {
  // Resolves the handle through the registry so the engines can be driven directly on its port and
  // its protocol state.
  KxHandleRef ref(handle);
  ASSERT_TRUE(ref);
  KxProtoEngines engines(*ref->Port(), ref->proto);
  const KxExchangeTiming timing{100, 100, 3};
  // With no data to write, Write succeeds without sending anything.
  EXPECT_TRUE(engines.Write(0xFF, 0x002D, 0, nullptr, 0, 256, 1, timing, {}));
  // A read of zero bytes succeeds at once. It returns a packet holding the asked command and
  // parameter and empty data.
  const KxReceivedPacket read = engines.Read(0xFF, 0x002C, 0x100, 0, 1, timing, {});
  EXPECT_EQ(read.command, 0x002C);
  EXPECT_EQ(read.parameter, 0x100u);
  EXPECT_TRUE(read.data.empty());
  // No packets per window: nothing can move, so the write fails at once.
  const uint8_t data[4] = {};
  EXPECT_FALSE(engines.Write(0xFF, 0x002D, 0, data, 4, 256, 0, timing, {}));
  EXPECT_EQ(Written(), Bytes());
}

// With work disabled, every sending export below returns 0 before writing anything, so the buffer
// stays empty.
TEST_F(ProtoMemoryTest, WorkDisabledSendsNothing) {
  MV_Proto_SetWorkEnabled(handle, 0);
  const unsigned char data[4] = {1, 2, 3, 4};
  unsigned char buffer[16];
  unsigned int received = 0;
  EXPECT_EQ(MV_Proto_SendPackageAndRecvResponseWithRetry(handle, 0xFF, 0x0020, 0, 4, data, 100, 100,
                                                         sizeof buffer, buffer, &received, 5),
            0);
  EXPECT_EQ(MV_Proto_CommunicationTest(handle, 0xFF, 100, 100, sizeof buffer, buffer, &received, 5),
            0);
  EXPECT_EQ(MV_Proto_SendDataWithRetry(handle, 0xFF, 0x002D, 0, 4, data, 256, 100, 100, 5), 0);
  EXPECT_EQ(MV_Proto_RecvDataWithRetry(handle, 0xFF, 0x002C, 0, 100, 100, 16, buffer, &received, 5),
            0);
  EXPECT_EQ(MV_Proto_ClearParameters(handle, 0xFF, 100, 100, 5), 0);
  EXPECT_EQ(MV_Proto_SetBluetoothNameAndPassword(handle, "n", "p"), 0);
  EXPECT_EQ(MV_Proto_SetSystemNameAndSerialNumber(handle, "n", "s"), 0);
  EXPECT_EQ(MV_Proto_SetPTPBasicParameters(handle, 1, 2, 3, 4, 5, 6, 7, 8, 9), 0);
  EXPECT_EQ(MV_Proto_StopAtBootBySenda(handle), 0);
  EXPECT_EQ(Written(), Bytes());
  // Not a serial port.
  EXPECT_EQ(MV_Proto_SetComBaudrate(handle, 115200), 0);
}

TEST_F(ProtoMemoryTest, StopAtBootEndsWhenWorkIsDisabled) {
  // Work is cleared from another thread after a delay. Until then the call keeps writing 'a'
  // bytes; afterwards it returns 0.
  Later stop(50, [this] { MV_Proto_SetWorkEnabled(handle, 0); });
  EXPECT_EQ(MV_Proto_StopAtBootBySenda(handle), 0);
  const Bytes written = Written();
  ASSERT_FALSE(written.empty());
  // Everything written is the byte 'a', however many of them there were.
  EXPECT_EQ(written, Bytes(written.size(), 'a'));
}

TEST(ProtoBadHandle, EveryExportGivesItsFailureValue) {
  // Two handles are tried: null, and an address never returned by an open. Each export gives its
  // failure value. Most return 0, while the two queries return -1.
  for (MV_HANDLE bad : {static_cast<MV_HANDLE>(nullptr), reinterpret_cast<MV_HANDLE>(0x7777)}) {
    unsigned char buffer[8];
    unsigned int received = 5;
    int cancel = 0;
    EXPECT_EQ(MV_Proto_SetWorkEnabled(bad, 1), 0);
    EXPECT_EQ(MV_Proto_IsWorkEnabled(bad), 0);
    EXPECT_EQ(MV_Proto_SendPackageAndRecvResponseWithRetry(bad, 0xFF, 0x20, 0, 0, nullptr, 1, 1, 8,
                                                           buffer, &received, 1),
              0);
    EXPECT_EQ(MV_Proto_SendDataWithRetry(bad, 0xFF, 0x2D, 0, 8, buffer, 256, 1, 1, 1), 0);
    EXPECT_EQ(MV_Proto_RecvDataWithRetry(bad, 0xFF, 0x2C, 0, 1, 1, 8, buffer, &received, 1), 0);
    EXPECT_EQ(MV_Proto_CommunicationTest(bad, 0xFF, 1, 1, 8, buffer, &received, 1), 0);
    EXPECT_EQ(MV_Proto_ClearParameters(bad, 0xFF, 1, 1, 1), 0);
    EXPECT_EQ(MV_Proto_QueryBatteryLevel(bad, 1), -1);
    EXPECT_EQ(MV_Proto_QuerySerialNumber(bad, buffer, 8, 1), -1);
    EXPECT_EQ(MV_Proto_ReadFlash(bad, 0, buffer, 8, &cancel, nullptr, nullptr), 0);
    EXPECT_EQ(MV_Proto_UpdateProgramFromData(bad, buffer, 8, &cancel, nullptr, nullptr), 0);
    EXPECT_EQ(MV_Proto_SetBluetoothNameAndPassword(bad, "n", "p"), 0);
    EXPECT_EQ(MV_Proto_SetSystemNameAndSerialNumber(bad, "n", "s"), 0);
    EXPECT_EQ(MV_Proto_SetPTPBasicParameters(bad, 1, 2, 3, 4, 5, 6, 7, 8, 9), 0);
    EXPECT_EQ(MV_Proto_SetComBaudrate(bad, 9600), 0);
    EXPECT_EQ(MV_Proto_StopAtBootBySenda(bad), 0);
    // No export wrote through the received pointer, so it still holds 5.
    EXPECT_EQ(received, 5u);
  }
}

}  // namespace
