// The update protocol over a serial line: the simulator plays the printer
// on a pseudo-terminal, at the host's line rate, and follows a rate change
// the host asks for.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "morvane.h"
#include "morvane_sim/simulator.h"
#include "support/bytes.h"
#include "support/sim_host.h"
#include "support/wait.h"

namespace {

using morvane::testing_support::Eventually;
using morvane::testing_support::Pattern;
using morvane::testing_support::SimHost;

constexpr unsigned char kHead = 0xFF;
constexpr unsigned short kFlashWrite = 0x002D;
constexpr unsigned short kChangeRate = 0x002B;
constexpr unsigned short kReadFlash = 0x002C;

class SerialProtoTest : public ::testing::Test {
 protected:
  // paced: the simulator lets each byte take its 10 bit times at its rate,
  // as a real line does.
  void Start(uint32_t baud, bool paced, const mvsim::FaultConfig &faults = {}) {
    mvsim::SimConfig config;
    config.pty.enabled = true;
    config.pty.baud = baud;
    config.pty.emulate_line_rate = paced;
    config.faults = faults;
    host = std::make_unique<SimHost>(config);
    ASSERT_TRUE(host->Started()) << host->Error();
    sim = &host->sim();
    handle = MV_Proto_OpenCom(sim->pty_path().c_str(), static_cast<int>(baud), 8, 0, 0);
    ASSERT_NE(handle, nullptr);
    MV_Proto_SetWorkEnabled(handle, 1);
  }
  void TearDown() override {
    if (handle != nullptr) MV_Port_Close(handle);
    host.reset();
  }

  std::string DeviceText() {
    unsigned char buffer[64] = {};
    unsigned int received = 0;
    if (MV_Proto_CommunicationTest(handle, kHead, 1000, 1000, sizeof buffer, buffer, &received,
                                   3) != 1)
      return "(no reply)";
    return std::string(reinterpret_cast<char *>(buffer), received);
  }

  // Writes size bytes of flash through the protocol and reads them back.
  void WriteAndReadBack(size_t size, uint32_t seed) {
    const std::vector<uint8_t> image = Pattern(size, seed);
    ASSERT_EQ(MV_Proto_SendDataWithRetry(handle, kHead, kFlashWrite, 0, static_cast<unsigned>(size),
                                         image.data(), 1024, 5000, 2000, 3),
              1);
    EXPECT_TRUE(sim->flash(0, size) == image);
    std::vector<uint8_t> back(size);
    ASSERT_EQ(MV_Proto_ReadFlash(handle, 0, back.data(), static_cast<unsigned>(size), nullptr,
                                 nullptr, nullptr),
              1);
    EXPECT_TRUE(back == image);
  }

  std::unique_ptr<SimHost> host;
  mvsim::Simulator *sim = nullptr;  // the host's
  MV_HANDLE handle = nullptr;
};

TEST_F(SerialProtoTest, CommunicationTest) {
  Start(115200, false);
  EXPECT_EQ(DeviceText(), "MORVANE-SIM V1.0");
  EXPECT_EQ(sim->counters().packets_of(0x0020), 1u);
}

struct RateCase {
  const char *name;
  uint32_t baud;
  bool paced;
};

void PrintTo(const RateCase &c, std::ostream *out) { *out << c.name; }

class SerialProtoRateTest : public SerialProtoTest,
                            public ::testing::WithParamInterface<RateCase> {};

TEST_P(SerialProtoRateTest, WriteAndReadBack256KiB) {
  Start(GetParam().baud, GetParam().paced);
  WriteAndReadBack(256 * 1024, GetParam().baud);
}

// 256 KiB take 2.3 s each way at 1125000 baud when paced; unpaced, the
// rate is only what both ends set.
INSTANTIATE_TEST_SUITE_P(, SerialProtoRateTest,
                         ::testing::Values(RateCase{"Baud115200", 115200, false},
                                           RateCase{"Baud1125000Paced", 1125000, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Spoiled, lost and reordered replies on a serial line cost retries, never
// data: packets whose check bytes fail are dropped and the assembler finds
// the next packet in the stream. Each fault costs a receive time-out, so a
// small transfer shows several.
TEST_F(SerialProtoTest, FaultyLineSlowsATransferButKeepsItsData) {
  mvsim::FaultConfig faults;
  faults.seed = 4711;
  faults.drop = 0.02;
  faults.corrupt = 0.03;
  faults.reorder = 0.02;
  Start(115200, false, faults);
  constexpr unsigned kSize = 32 * 1024, kPacket = 1024;
  const std::vector<uint8_t> image = Pattern(kSize, 9);
  // Window 1, as the tool writes by default.
  for (unsigned offset = 0; offset < kSize; offset += kPacket)
    ASSERT_EQ(MV_Proto_SendDataWithRetry(handle, kHead, kFlashWrite, offset, kPacket,
                                         image.data() + offset, kPacket, 1000, 300, 20),
              1)
        << offset;
  EXPECT_TRUE(sim->flash(0, kSize) == image);
  std::vector<uint8_t> back(kSize);
  for (unsigned offset = 0; offset < kSize; offset += kPacket) {
    unsigned received = 0;
    ASSERT_EQ(MV_Proto_RecvDataWithRetry(handle, kHead, kReadFlash, offset, 1000, 300, kPacket,
                                         back.data() + offset, &received, 20),
              1)
        << offset;
    ASSERT_EQ(received, kPacket);
  }
  EXPECT_TRUE(back == image);
  EXPECT_GT(sim->counters().replies_corrupted, 0u);
}

TEST_F(SerialProtoTest, RateChangeMidSession) {
  Start(115200, true);
  EXPECT_EQ(DeviceText(), "MORVANE-SIM V1.0");
  // As the tool does: tell the device, then change the local port.
  unsigned char reply[300];
  unsigned int length = 0;
  ASSERT_EQ(
      MV_Proto_SendPackageAndRecvResponseWithRetry(handle, kHead, kChangeRate, 1125000, 0, nullptr,
                                                   1000, 1000, sizeof reply, reply, &length, 1),
      1);
  EXPECT_TRUE(Eventually([&] { return sim->line_rate() == 1125000; })) << sim->line_rate();
  ASSERT_EQ(MV_Proto_SetComBaudrate(handle, 1125000), 1);
  EXPECT_EQ(DeviceText(), "MORVANE-SIM V1.0");
  // 64 KiB at the new rate take a little over half a second each way; at
  // the old one they would take more than five.
  WriteAndReadBack(64 * 1024, 7);
  // Back down through the port export the boot loaders use.
  ASSERT_EQ(
      MV_Proto_SendPackageAndRecvResponseWithRetry(handle, kHead, kChangeRate, 115200, 0, nullptr,
                                                   1000, 1000, sizeof reply, reply, &length, 1),
      1);
  ASSERT_EQ(MV_Port_SetComBaudrate(handle, 115200), 1);
  EXPECT_EQ(DeviceText(), "MORVANE-SIM V1.0");
}

}  // namespace
