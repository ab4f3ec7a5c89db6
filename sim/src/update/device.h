// The printer behind the links: flash, program area, stored settings and the
// counters. Links call it from the event thread, tests from theirs.
#pragma once

#include "morvane_sim/simulator_config.h"
#include "update/packet.h"

#include <atomic>
#include <mutex>

namespace mvsim {

// Command codes the device understands.
enum Command : uint16_t {
  kCmdIdentify = 0x0020,
  kCmdSetLineRate = 0x002B,
  kCmdReadFlash = 0x002C,
  kCmdWriteData = 0x002D,
  kCmdProgramData = 0x002E,
  kCmdProgramControl = 0x002F,
  kCmdWriteInternalFont = 0x003D,
  kCmdQuery = 0x003F,
  kCmdSetBasicParameters = 0x0060,
  kCmdSetBluetoothName = 0x0061,
  kCmdJumpToBoot = 0x0062,
  kCmdSetSystemName = 0x0064,
  kCmdWriteConfiguration = 0x00AD,
  kCmdWriteExtraData = 0x00BD,
  kCmdWriteFonts = 0x00ED,
  kCmdClearParameters = 0x00FD,
};

constexpr uint32_t kProgramBegin = 0;
constexpr uint32_t kProgramEnd = 0xFFFFFFFF;
constexpr uint32_t kQueryBattery = 0x56;
constexpr uint32_t kQuerySerial = 0x4E;
constexpr size_t kFlashReadChunk = 256;

struct Reaction {
  bool reply = false;
  Packet packet;
  // Non-zero: the line rate changes after the reply has gone out.
  uint32_t new_line_rate = 0;
};

class Device {
 public:
  // corrupt_write: FaultConfig::corrupt_write.
  Device(DeviceConfig config, uint64_t corrupt_write);

  bool load_flash(std::string *error);
  bool save_flash(const std::string &path, std::string *error) const;

  Reaction handle(const Packet &request);

  bool boot_answer() const { return boot_answer_; }
  void set_boot_answer(bool enabled) { boot_answer_ = enabled; }

  uint32_t line_rate() const { return line_rate_; }
  void set_line_rate(uint32_t baud) { line_rate_ = baud; }

  Bytes flash(size_t address, size_t size) const;
  void fill_flash(size_t address, const Bytes &bytes);
  size_t flash_size() const { return config_.flash_size; }
  Bytes program() const;
  bool program_complete() const;
  Bytes last_data(uint16_t command) const;

  // Counting is done here so that every link adds to one set of figures.
  template <typename F>
  void count(F &&update) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(counters_);
  }
  Counters counters() const;
  void reset_counters();

 private:
  // Answers one command with the device lock held; false when the request
  // is well formed but refused.
  using Handler = bool (Device::*)(const Packet &request, Reaction &reaction);
  static Handler handler_of(uint16_t command);

  bool identify(const Packet &request, Reaction &reaction);
  bool set_line_rate(const Packet &request, Reaction &reaction);
  bool read_flash(const Packet &request, Reaction &reaction);
  bool write_flash(const Packet &request, Reaction &reaction);
  bool program_data(const Packet &request, Reaction &reaction);
  bool program_control(const Packet &request, Reaction &reaction);
  bool query(const Packet &request, Reaction &reaction);
  bool acknowledge(const Packet &request, Reaction &reaction);
  bool keep_silent(const Packet &request, Reaction &reaction);

  static uint8_t reply_head(uint8_t request_head);
  void save_program() const;

  const DeviceConfig config_;
  const uint64_t corrupt_write_;
  mutable std::mutex mutex_;
  Bytes flash_;
  uint64_t flash_writes_ = 0;
  Bytes program_;
  bool program_complete_ = false;
  std::atomic<bool> boot_answer_;
  std::atomic<uint32_t> line_rate_{0};
  std::map<uint16_t, Bytes> last_data_;
  Counters counters_;
};

}  // namespace mvsim
