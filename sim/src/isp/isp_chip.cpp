/*
 * Holds what every simulated chip shares and passes the host's bytes to the chip's own handler.
 * receive(), called by the link, records the garbled count and the host's line settings under the
 * mutex. Unless the chip is silent, it then sets port_ for the length of on_bytes, so answer(),
 * send() and host_line() only work inside that call. begin_request numbers each request, and the
 * faults pick the request they hit by that number.
 */
#include "isp/isp_chip.h"

#include "update/image_file_posix.h"

#include <algorithm>

namespace mvsim {

namespace {

// A chip's receiver drops a command whose bytes stop for this long.
constexpr auto kCommandGap = std::chrono::milliseconds(100);

}  // namespace

// Flash starts erased: every byte is 0xFF.
IspChip::IspChip(const ChipConfig &config, uint32_t flash_base, size_t flash_size,
                 uint32_t line_rate)
    : config_(config), line_rate_(line_rate) {
  state_.flash_base = flash_base;
  state_.flash.assign(flash_size, 0xFF);
}

bool IspChip::load_flash(std::string *error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With no flash file configured, the flash stays erased and loading succeeds.
  if (config_.flash_file.empty()) return true;
  Bytes contents;
  if (!load_flash_file(config_.flash_file, state_.flash.size(), contents, error)) return false;
  std::copy(contents.begin(), contents.end(), state_.flash.begin());
  return true;
}

bool IspChip::save_flash(const std::string &path, std::string *error) const {
  // An empty path falls back to the configured flash file.
  const std::string &target = path.empty() ? config_.flash_file : path;
  if (target.empty()) {
    if (error) *error = "no flash file to save to";
    return false;
  }
  return save_image_file(target, state().flash, error);
}

void IspChip::receive(const uint8_t *data, size_t size, size_t garbled, Clock::time_point now,
                      ChipPort &port) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.garbled_bytes += garbled;
  const LineSettings line = port.host_line();
  state_.host_rate = line.baud;
  state_.host_stop_bits = line.stop_bits;
  // A silent chip still records the host's line and its garbled bytes, so tests can see them.
  if (silent_) return;
  port_ = &port;
  on_bytes(data, size, now);
  port_ = nullptr;
}

ChipState IspChip::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ChipState state = state_;
  state.line_rate = line_rate_.load();
  return state;
}

bool IspChip::begin_request(const std::string &trace) {
  const ChipFaults &faults = config_.faults;
  // Example: silent_after 3 lets requests 1 to 3 through; the fourth call finds three counted, and
  // the silence is permanent. Zero disables it.
  if (faults.silent_after != 0 && state_.requests >= faults.silent_after) silent_ = true;
  if (silent_) return false;
  ++state_.requests;
  if (!trace.empty()) state_.trace.push_back(trace);
  return true;
}

bool IspChip::refusing() const {
  const ChipFaults &faults = config_.faults;
  // Example: refuse 2 with refusals 3 refuses requests 2, 3 and 4; refuse 0 never refuses.
  return faults.refuse != 0 && state_.requests >= faults.refuse &&
         state_.requests - faults.refuse < faults.refusals;
}

uint32_t IspChip::refuse_code(uint32_t chip_default) const {
  return config_.faults.refuse_code != 0 ? config_.faults.refuse_code : chip_default;
}

void IspChip::answer(Bytes bytes) {
  const ChipFaults &faults = config_.faults;
  if (state_.requests == faults.stray) send(Bytes{stray_byte()});
  if (state_.requests == faults.garble && !bytes.empty()) bytes[0] = uint8_t(~bytes[0]);
  port_->send(bytes, faults.split_answers);
}

void IspChip::send(const Bytes &bytes) { port_->send(bytes, false); }

LineSettings IspChip::host_line() const { return port_->host_line(); }

bool IspChip::paused(Clock::time_point now) {
  const bool gap = now - last_byte_ > kCommandGap;
  last_byte_ = now;
  return gap;
}

}  // namespace mvsim
