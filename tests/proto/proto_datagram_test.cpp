// Update packets received as datagrams: each datagram starts the assembler
// afresh, and replies whose check bytes fail are dropped once the device has
// sent a good one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proto/KxProtoState.h"
#include "proto/KxUpdatePacket.h"
#include "support/bytes.h"

using namespace morvane;

namespace {

using morvane::testing_support::Bytes;

Bytes Packet(uint32_t parameter, const Bytes &data) {
  Bytes out(kPacketHeaderSize + data.size());
  out.resize(BuildPacket(0xFF, kCmdReadFlash, parameter, data.data(),
                         static_cast<uint16_t>(data.size()), out.data()));
  return out;
}

// What a datagram suffers on the way.
enum Damage { kWhole, kLengthHeader, kDataByte, kNoChecks };

Bytes Datagram(uint32_t parameter, Damage damage) {
  Bytes p = Packet(parameter, Bytes(8, static_cast<uint8_t>(parameter)));
  switch (damage) {
    case kWhole: break;
    // Announces far more data than the datagram holds.
    case kLengthHeader: p[9] = 0x40; break;
    case kDataByte: p[kPacketHeaderSize + 3] ^= 0x10; break;
    // A device that leaves both check bytes zero.
    case kNoChecks: p[10] = p[11] = 0; break;
  }
  return p;
}

struct DatagramCase {
  const char *name;
  std::vector<Damage> datagrams;  // parameter = position
  std::vector<uint32_t> accepted;
};

std::vector<uint32_t> Accepted(KxProtoState &state, size_t count) {
  std::vector<uint32_t> out;
  for (uint32_t parameter = 0; parameter < count; ++parameter) {
    KxReceivedPacket p;
    if (state.TakeReply(kCmdReadFlash, parameter, &p)) out.push_back(parameter);
  }
  return out;
}

class DatagramTest : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(DatagramTest, AcceptsWhatTheChecksAndTheDeviceAllow) {
  const DatagramCase &c = GetParam();
  KxProtoState state;
  state.SetChecks(false);
  state.ReceiveDatagrams();
  for (size_t i = 0; i < c.datagrams.size(); ++i) {
    const Bytes d = Datagram(static_cast<uint32_t>(i), c.datagrams[i]);
    state.Receive(d.data(), static_cast<int32_t>(d.size()));
  }
  EXPECT_EQ(Accepted(state, c.datagrams.size()), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    , DatagramTest,
    ::testing::Values(
        // 0: a damaged length costs only its own datagram
        DatagramCase{
            "LengthDamageCostsOnlyItself", {kWhole, kLengthHeader, kWhole, kWhole}, {0, 2, 3}},
        // 1: damaged data is dropped once a good reply came
        DatagramCase{"DamagedDataAfterAGoodReplyIsDropped", {kWhole, kDataByte, kWhole}, {0, 2}},
        // 2: damaged data before any good reply is dropped too
        DatagramCase{"DamagedDataFirstIsDropped", {kDataByte, kWhole}, {1}},
        // 3: a device that sends no check bytes loses its first two replies
        DatagramCase{"DeviceWithoutChecksIsAcceptedAfterThree",
                     {kNoChecks, kNoChecks, kNoChecks, kNoChecks},
                     {2, 3}},
        // 4: a device that proved itself is never taken as one without checks
        DatagramCase{
            "ProvenDeviceStaysChecked", {kWhole, kDataByte, kDataByte, kDataByte, kDataByte}, {0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StreamReceive, UncheckedStreamTakesDamagedDataAndSpansChunks) {
  KxProtoState state;
  state.SetChecks(false);
  const Bytes damaged = Datagram(0, kDataByte);
  const Bytes whole = Datagram(1, kWhole);
  Bytes stream = damaged;
  stream.insert(stream.end(), whole.begin(), whole.end());
  // Split inside the second packet: a stream's packet spans chunks.
  state.Receive(stream.data(), static_cast<int32_t>(damaged.size() + 5));
  state.Receive(stream.data() + damaged.size() + 5, static_cast<int32_t>(whole.size() - 5));
  EXPECT_EQ(Accepted(state, 2), (std::vector<uint32_t>{0, 1}));
}

}  // namespace
