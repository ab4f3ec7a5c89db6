#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

// Update packet on the wire, little-endian:
//   0 start 0x03 | 1 head | 2-3 command | 4-7 parameter | 8-9 data length N
//   10 XOR of bytes 0-9 | 11 XOR of the data | 12.. N data bytes
constexpr uint8_t kPacketStart = 0x03;
constexpr size_t kPacketHeaderSize = 12;
constexpr size_t kPacketMaxData = 65535;
// Head byte of the SDK's fixed-command operations.
constexpr uint8_t kDefaultHead = 0xFF;

// Command codes the SDK's own operations send.
enum KxProtoCommand : uint16_t {
  kCmdCommunicationTest = 0x0020,
  kCmdSetDeviceBaudrate = 0x002B,
  kCmdReadFlash = 0x002C,
  kCmdProgramData = 0x002E,
  kCmdProgramControl = 0x002F,
  kCmdQuery = 0x003F,
  kCmdSetBasicParameters = 0x0060,
  kCmdSetBluetoothName = 0x0061,
  kCmdJumpToBoot = 0x0062,
  kCmdSetSystemName = 0x0064,
  kCmdClearParameters = 0x00FD,
};

// Writes the packet into out (at least kPacketHeaderSize + length bytes)
// and returns its size.
size_t BuildPacket(uint8_t head, uint16_t command, uint32_t parameter, const uint8_t *data,
                   uint16_t length, uint8_t *out);

// One update packet as received: who asked (command and parameter) and what
// came with it. Moved, never shared.
struct KxReceivedPacket {
  uint16_t command = 0;
  uint32_t parameter = 0;
  std::vector<uint8_t> data;
};

// Finds update packets in a byte stream, one byte at a time. Only the
// port's receive thread feeds it; the check flags are switched by the
// opening thread.
class KxPacketAssembler {
 public:
  KxPacketAssembler();

  // True when this byte completed a packet; its parts stay readable until
  // the next Feed.
  bool Feed(uint8_t byte);

  void SetChecks(bool header, bool data) {
    checkHeader_.store(header, std::memory_order_relaxed);
    checkData_.store(data, std::memory_order_relaxed);
  }
  // Drops a packet begun and not completed.
  void Reset() { headerCount_ = 0; }
  // Whether both check bytes of the packet just completed hold, whatever
  // the check flags.
  bool ChecksHeld() const { return checksHeld_; }

  const uint8_t *Header() const { return header_; }
  uint16_t Command() const;
  uint32_t Parameter() const;
  uint16_t DataLength() const;
  const uint8_t *Data() const { return data_.data(); }

 private:
  // After a bad header check: continues from the first later 0x03 that
  // may start a packet, or from nothing.
  void Resynchronise();

  uint8_t header_[kPacketHeaderSize] = {};
  size_t headerCount_ = 0;
  std::vector<uint8_t> data_;
  size_t dataCount_ = 0;
  bool headerHeld_ = false;
  bool checksHeld_ = false;
  std::atomic<bool> checkHeader_{true};
  std::atomic<bool> checkData_{true};
};

}  // namespace morvane
