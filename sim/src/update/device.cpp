/*
 * Implements the device side of the update protocol: handle counts and records each request, looks
 * up its handler in a fixed table and fills a Reaction saying whether and what to answer. Handlers
 * run with the device mutex held and change flash, the program buffer or the completion flag; the
 * public readers take the same mutex, so tests may inspect state while links work. A program end
 * marker makes handle write the program image to disk after the lock is released.
 */
#include "update/device.h"

#include "update/image_file_posix.h"

#include <algorithm>
#include <cstdio>

namespace mvsim {

namespace {

Bytes text_bytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

}  // namespace

uint64_t Counters::packets_of(uint16_t command) const {
  const auto it = packets.find(command);
  return it == packets.end() ? 0 : it->second;
}

Device::Device(DeviceConfig config, uint64_t corrupt_write)
    : config_(std::move(config)),
      corrupt_write_(corrupt_write),
      flash_(config_.flash_size, 0xFF),
      boot_answer_(config_.boot_answer) {}

bool Device::load_flash(std::string *error) {
  // With no file configured, flash keeps its 0xFF fill; a file shorter than the flash overwrites
  // only its start, and load_flash_file refuses a longer one.
  if (config_.flash_file.empty()) return true;
  Bytes bytes;
  if (!load_flash_file(config_.flash_file, config_.flash_size, bytes, error)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  std::copy(bytes.begin(), bytes.end(), flash_.begin());
  return true;
}

bool Device::save_flash(const std::string &path, std::string *error) const {
  const std::string &target = path.empty() ? config_.flash_file : path;
  if (target.empty()) {
    if (error) *error = "no flash file given";
    return false;
  }
  return save_image_file(target, flash(0, config_.flash_size), error);
}

uint8_t Device::reply_head(uint8_t request_head) {
  switch (request_head) {
    case 0xFF: return 0xFE;
    case 0xAF: return 0xAE;
    default: return request_head;
  }
}

Reaction Device::handle(const Packet &request) {
  Reaction reaction;
  bool complete = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every request is counted and its data kept, refused and unknown ones included.
    ++counters_.packets[request.command];
    last_data_[request.command] = request.data;
    if (!(this->*handler_of(request.command))(request, reaction)) ++counters_.refused;
    complete = request.command == kCmdProgramControl && request.parameter == kProgramEnd;
  }
  // Outside the lock because save_program reads through program(), which takes the same
  // non-recursive mutex.
  if (complete) save_program();
  if (reaction.reply) {
    // Replies echo command and parameter; only heads FF and AF are changed, to FE and AE.
    reaction.packet.head = reply_head(request.head);
    reaction.packet.command = request.command;
    reaction.packet.parameter = request.parameter;
  }
  return reaction;
}

Device::Handler Device::handler_of(uint16_t command) {
  struct Entry {
    uint16_t command;
    Handler handler;
  };
  static constexpr Entry kHandlers[] = {
      {kCmdIdentify, &Device::identify},
      {kCmdSetLineRate, &Device::set_line_rate},
      {kCmdReadFlash, &Device::read_flash},
      {kCmdWriteData, &Device::write_flash},
      {kCmdWriteFonts, &Device::write_flash},
      {kCmdWriteConfiguration, &Device::write_flash},
      {kCmdWriteInternalFont, &Device::write_flash},
      {kCmdWriteExtraData, &Device::write_flash},
      {kCmdProgramData, &Device::program_data},
      {kCmdProgramControl, &Device::program_control},
      {kCmdQuery, &Device::query},
      {kCmdClearParameters, &Device::acknowledge},
      // Settings and the boot jump expect no answer; their data is kept
      // for last_data(), as that of every request is.
      {kCmdSetBasicParameters, &Device::keep_silent},
      {kCmdSetBluetoothName, &Device::keep_silent},
      {kCmdSetSystemName, &Device::keep_silent},
      {kCmdJumpToBoot, &Device::keep_silent},
  };
  // A linear scan of sixteen entries; the first match wins.
  for (const Entry &entry : kHandlers)
    if (entry.command == command) return entry.handler;
  return &Device::keep_silent;  // unknown commands, likewise
}

bool Device::identify(const Packet &, Reaction &reaction) {
  std::string text = config_.device_text;
  // With packet_size 512 the reply is the device text followed by " PaketSize:512"; with 0 nothing
  // is added.
  if (config_.packet_size != 0) text += " PaketSize:" + std::to_string(config_.packet_size);
  reaction.reply = true;
  reaction.packet.data = text_bytes(text);
  return true;
}

bool Device::set_line_rate(const Packet &request, Reaction &reaction) {
  reaction.reply = true;
  // A parameter of 0 leaves the rate as it is, yet still gets a reply.
  reaction.new_line_rate = request.parameter;
  return true;
}

// An address past the end gets an empty reply, so that a reader stops at
// once instead of waiting out its retries.
bool Device::read_flash(const Packet &request, Reaction &reaction) {
  reaction.reply = true;
  if (request.parameter >= flash_.size()) return false;
  // At most 256 bytes per read: with 1000 bytes of flash, a read at 900 returns 100.
  const size_t n = std::min(kFlashReadChunk, flash_.size() - request.parameter);
  reaction.packet.data.assign(flash_.begin() + request.parameter,
                              flash_.begin() + request.parameter + n);
  return true;
}

bool Device::write_flash(const Packet &request, Reaction &reaction) {
  const uint32_t address = request.parameter;
  const Bytes &data = request.data;
  // Written as a subtraction so address plus size cannot overflow; with 4096 bytes of flash, 32
  // bytes at 4080 are refused, since only 16 remain, and a refusal sends no reply.
  reaction.reply = address <= flash_.size() && data.size() <= flash_.size() - address;
  if (!reaction.reply) return false;
  std::copy(data.begin(), data.end(), flash_.begin() + address);
  // Every accepted write is counted from 1, empty ones too; with corrupt_write 3 the third has its
  // first byte inverted, and 0 never matches. An empty write at that count escapes, and no later
  // one is hit.
  if (++flash_writes_ == corrupt_write_ && !data.empty()) {
    flash_[address] ^= 0xFF;
    ++counters_.writes_corrupted;
  }
  return true;
}

bool Device::program_data(const Packet &request, Reaction &reaction) {
  const uint32_t offset = request.parameter;
  const Bytes &data = request.data;
  reaction.reply =
      offset <= config_.program_capacity && data.size() <= config_.program_capacity - offset;
  if (!reaction.reply) return false;
  // Grows as data arrives and leaves gaps as 0xFF: 10 bytes at offset 100 into an empty program
  // make 110 bytes, the first 100 of them 0xFF.
  if (program_.size() < offset + data.size()) program_.resize(offset + data.size(), 0xFF);
  std::copy(data.begin(), data.end(), program_.begin() + offset);
  return true;
}

bool Device::program_control(const Packet &request, Reaction &reaction) {
  // Begin discards the previous program; any parameter but begin and end is just acknowledged.
  if (request.parameter == kProgramBegin) {
    program_.clear();
    program_complete_ = false;
  } else if (request.parameter == kProgramEnd) {
    program_complete_ = true;
  }
  reaction.reply = true;
  return true;
}

bool Device::query(const Packet &request, Reaction &reaction) {
  if (request.parameter == kQueryBattery)
    reaction.packet.data = text_bytes(config_.battery_text);
  else if (request.parameter == kQuerySerial)
    reaction.packet.data = text_bytes(config_.serial_text);
  // Any other query gets no reply and counts as refused.
  reaction.reply = request.parameter == kQueryBattery || request.parameter == kQuerySerial;
  return reaction.reply;
}

bool Device::acknowledge(const Packet &, Reaction &reaction) {
  reaction.reply = true;
  return true;
}

bool Device::keep_silent(const Packet &, Reaction &) { return true; }

void Device::save_program() const {
  if (config_.program_out.empty()) return;
  std::string error;
  if (!save_image_file(config_.program_out, program(), &error))
    std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
}

Bytes Device::flash(size_t address, size_t size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reads are clamped to the flash: an address past the end gives nothing, and a long read stops
  // at the end.
  if (address >= flash_.size()) return {};
  size = std::min(size, flash_.size() - address);
  return Bytes(flash_.begin() + address, flash_.begin() + address + size);
}

void Device::fill_flash(size_t address, const Bytes &bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address >= flash_.size()) return;
  // Bytes beyond the end of flash are dropped.
  const size_t n = std::min(bytes.size(), flash_.size() - address);
  std::copy_n(bytes.begin(), n, flash_.begin() + address);
}

Bytes Device::program() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return program_;
}

bool Device::program_complete() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return program_complete_;
}

Bytes Device::last_data(uint16_t command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = last_data_.find(command);
  return it == last_data_.end() ? Bytes() : it->second;
}

Counters Device::counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

void Device::reset_counters() {
  std::lock_guard<std::mutex> lock(mutex_);
  counters_ = Counters();
}

}  // namespace mvsim
