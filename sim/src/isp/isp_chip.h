// What every simulated chip shares: its flash, the state tests read, the
// request count that decides the faults, and the way to the host.
#pragma once

#include "links/line_rate_posix.h"
#include "morvane_sim/chip_config.h"
#include "core/bytes.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace mvsim {

// The link's side, as a chip sees it.
class ChipPort {
 public:
  // split: the bytes go out in two writes 20 ms apart.
  virtual void send(const Bytes &bytes, bool split) = 0;
  // The host's line settings now.
  virtual LineSettings host_line() const = 0;

 protected:
  ~ChipPort() = default;
};

class IspChip {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~IspChip() = default;

  bool load_flash(std::string *error);
  bool save_flash(const std::string &path, std::string *error) const;

  // Bytes from the host as the chip heard them (garbled ones counted in
  // garbled); answers go to port. Runs on the event thread.
  void receive(const uint8_t *data, size_t size, size_t garbled, Clock::time_point now,
               ChipPort &port);
  // The rate the chip listens at; 0 while it takes any. Read also while
  // the chip sends, without its lock.
  uint32_t line_rate() const { return line_rate_.load(); }
  ChipState state() const;

 protected:
  IspChip(const ChipConfig &config, uint32_t flash_base, size_t flash_size, uint32_t line_rate);

  // The chip's handling of received bytes, with the lock held.
  virtual void on_bytes(const uint8_t *data, size_t size, Clock::time_point now) = 0;
  // The byte that goes out before an answer the stray fault picks.
  virtual uint8_t stray_byte() const { return 0xFF; }

  // Counts a request (trace: how it shows in the state, none when empty);
  // false once the chip has gone silent: it then does nothing at all.
  bool begin_request(const std::string &trace);
  // Whether the request just begun is the one to refuse, and its code.
  bool refusing() const;
  uint32_t refuse_code(uint32_t chip_default) const;
  // The answer to the request just begun, through the faults.
  void answer(Bytes bytes);
  // Bytes outside any answer (an echo).
  void send(const Bytes &bytes);
  LineSettings host_line() const;
  // True when the host paused for longer than a chip waits inside one
  // command: a command cut short is dropped.
  bool paused(Clock::time_point now);

  void set_line_rate(uint32_t baud) { line_rate_.store(baud); }
  Bytes &flash() { return state_.flash; }
  uint32_t flash_base() const { return state_.flash_base; }

  const ChipConfig config_;
  ChipState state_;

 private:
  mutable std::mutex mutex_;
  std::atomic<uint32_t> line_rate_;
  ChipPort *port_ = nullptr;  // while receive() runs
  bool silent_ = false;
  Clock::time_point last_byte_{};
};

}  // namespace mvsim
