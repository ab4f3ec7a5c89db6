// The flash image on disk: loaded at start, saved on request and at the
// end of an update.
#include "raw_host.h"

namespace sim_test {
namespace {

TEST(SimFlashFile, LoadsAtStartAndSavesOnRequest) {
  const ScratchDir dir;
  const std::string path = dir.File("flash.bin");
  // The 6-byte image is shorter than the 4096-byte flash; the rest reads as 0xFF.
  WriteFileText(path, "preset");
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.device.flash_size = 4096;
  config.device.flash_file = path;
  SimHost host(Transport::kUdp, config);
  // Command 0x002C returns 256 bytes from the address after a 12-byte header, which the comparison
  // skips.
  host.channel->send(wire(0xFF, 0x002C, 0));
  auto r = host.channel->reply();
  ASSERT_TRUE(r);
  Bytes expected = Text("preset");
  expected.resize(256, 0xFF);
  EXPECT_EQ(Bytes(r->begin() + 12, r->end()), expected);

  // 6 bytes at 4090 end exactly at the last flash byte, 4096.
  host.channel->send(wire(0xFF, 0x002D, 4090, Text("tail!!")));
  ASSERT_TRUE(host.channel->reply());
  std::string error;
  // An empty path saves to the configured flash_file.
  ASSERT_TRUE(host.sim.save_flash(std::string(), &error)) << error;
  const Bytes saved = ReadFileBytes(path);
  // The saved file holds the whole flash, padding included.
  ASSERT_EQ(saved.size(), 4096u);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 6), Text("preset"));
  EXPECT_EQ(Bytes(saved.end() - 6, saved.end()), Text("tail!!"));

  const std::string other = dir.File("copy.bin");
  ASSERT_TRUE(host.sim.save_flash(other, &error)) << error;
  EXPECT_EQ(ReadFileBytes(other), saved);
}

TEST(SimFlashFile, RefusesImageLargerThanFlash) {
  const ScratchDir dir;
  const std::string path = dir.File("big.bin");
  // 5000 bytes exceed the 4096-byte flash, so start fails and the error names the file.
  WriteFileText(path, std::string(5000, 'x'));
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.device.flash_size = 4096;
  config.device.flash_file = path;
  mvsim::Simulator sim(config);
  std::string error;
  EXPECT_FALSE(sim.start(&error));
  EXPECT_NE(error.find("big.bin"), std::string::npos) << error;
}

TEST(SimFlashFile, WritesProgramWhenUpdateEnds) {
  const ScratchDir dir;
  const std::string path = dir.File("program.bin");
  mvsim::SimConfig config = config_for(Transport::kUdp);
  config.device.program_out = path;
  SimHost host(Transport::kUdp, config);
  for (const Bytes &request : {wire(0xFF, 0x002F, 0), wire(0xFF, 0x002E, 0, Text("code")),
                               wire(0xFF, 0x002F, 0xFFFFFFFF)}) {
    // 0x002F at 0 opens the update, 0x002E carries the data, and 0x002F with 0xFFFFFFFF ends it;
    // only the data lands in program_out.
    host.channel->send(request);
    ASSERT_TRUE(host.channel->reply());
  }
  EXPECT_EQ(ReadFileBytes(path), Text("code"));
}

}  // namespace
}  // namespace sim_test
