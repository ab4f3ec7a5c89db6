/*
 * Moves an N32G020 from its application firmware into its boot loader. At 9600 baud,
 * awaitApplication sends the communication test packet until a reply begins with the four expected
 * bytes. The jump packet follows, then a one-second wait, the switch to 115200 baud and up to ten
 * boot version queries. updatePacket builds both packets in the same layout. Only success is
 * announced: each failure path returns false without a message, and the handle's work-enabled
 * flag, not a cancel flag, ends the wait.
 */
#include "N32g020BootEntry.h"

#include "IspPort.h"
#include "N32g020Commands.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace isp {

namespace {

using std::chrono::milliseconds;

constexpr int kApplicationBaudrate = 9600;
constexpr int kBootBaudrate = 115200;

// Update packets: start byte, head, command, parameter, data length, the
// XOR of the ten bytes before it, the XOR of the data, the data.
constexpr uint8_t kPacketStart = 0x03;
constexpr uint8_t kHead = 0xFF;
constexpr uint8_t kReplyHead = 0xFE;
constexpr uint16_t kCommunicationTest = 0x0020;
constexpr uint16_t kJumpToBoot = 0x0062;
constexpr char kCommunicationTestData[] = "DEVICE??";
constexpr char kJumpData[] = "Jump to Nation boot";
// The application firmware's answer to the communication test starts so.
constexpr uint8_t kAnswerStart[] = {kPacketStart, kReplyHead, kCommunicationTest & 0xFF,
                                    kCommunicationTest >> 8};

constexpr uint32_t kPacketWriteTimeoutMs = 10000;
constexpr uint32_t kAnswerByteTimeoutMs = 100;
constexpr milliseconds kAfterTest(10);
constexpr milliseconds kJumpTime(1000);
constexpr int kVersionAttempts = 10;
constexpr milliseconds kBeforeVersion(100);

std::vector<uint8_t> updatePacket(uint16_t command, const char *data) {
  const size_t length = std::strlen(data);
  std::vector<uint8_t> packet = {kPacketStart,
                                 kHead,
                                 uint8_t(command),
                                 uint8_t(command >> 8),
                                 0,
                                 0,
                                 0,
                                 0,
                                 uint8_t(length),
                                 uint8_t(length >> 8)};
  uint8_t headerCheck = 0;
  // Computed before the checks and the data are added, so it covers exactly the ten bytes before
  // it.
  for (uint8_t byte : packet) headerCheck ^= byte;
  uint8_t dataCheck = 0;
  for (size_t i = 0; i < length; ++i) dataCheck ^= uint8_t(data[i]);
  packet.push_back(headerCheck);
  packet.push_back(dataCheck);
  packet.insert(packet.end(), data, data + length);
  return packet;
}

// Asks until the application firmware answers, Cancel, or the port closes.
bool awaitApplication(const IspPort &port) {
  // Built once and sent again on every round.
  const std::vector<uint8_t> test = n32g020CommunicationTestPacket();
  while (port.workEnabled() && port.isOpen()) {
    port.write(test, kPacketWriteTimeoutMs);
    // The firmware gets 10 ms to answer before the waiting bytes are looked at.
    std::this_thread::sleep_for(kAfterTest);
    // Drains the waiting bytes, skipping until the start byte. The three bytes after it must then
    // complete kAnswerStart.
    while (port.workEnabled() && port.byteWaiting()) {
      // A closed port keeps what it received but gives none of it.
      const std::optional<uint8_t> byte = port.readByte(kAnswerByteTimeoutMs);
      if (!byte) break;
      if (*byte != kPacketStart) continue;
      const std::vector<uint8_t> rest = port.read(sizeof kAnswerStart - 1, kAnswerByteTimeoutMs);
      if (rest.size() == sizeof kAnswerStart - 1 &&
          std::equal(rest.begin(), rest.end(), kAnswerStart + 1)) {
        return true;
      }
    }
  }
  // Reached when the work-enabled flag is cleared or the port closes.
  return false;
}

}  // namespace

std::vector<uint8_t> n32g020CommunicationTestPacket() {
  return updatePacket(kCommunicationTest, kCommunicationTestData);
}

std::vector<uint8_t> n32g020JumpPacket() { return updatePacket(kJumpToBoot, kJumpData); }

bool enterN32g020Boot(MV_HANDLE handle, MessageCallback progress, const void *context) {
  const IspPort port(handle);
  const Messages say(progress, context, nullptr);
  say("n32g020_enter_boot...");
  port.setBaudrate(kApplicationBaudrate);
  if (!awaitApplication(port)) return false;

  port.write(n32g020JumpPacket(), kPacketWriteTimeoutMs);
  // The chip gets a second to jump before the port changes speed for the boot loader.
  std::this_thread::sleep_for(kJumpTime);
  port.setBaudrate(kBootBaudrate);
  // Each query waits 100 ms first, and each exchange may itself wait up to the command time-out
  // per read.
  for (int attempt = 0; attempt < kVersionAttempts; ++attempt) {
    std::this_thread::sleep_for(kBeforeVersion);
    if (n32g020::queryBootVersion(port)) {
      say("n32g020_enter_boot success");
      return true;
    }
  }
  return false;
}

}  // namespace isp
