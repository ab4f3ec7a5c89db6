// One direction of an emulated serial line: bytes become available only
// after 10 bit times each at the current rate, as with 8N1 framing.
#pragma once

#include "core/bytes.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace mvsim {

class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // A rate of 0 passes bytes through at once.
  explicit LinePacer(uint32_t baud = 0);

  void push(const uint8_t *data, size_t size, Clock::time_point now);
  // Moves to `out` the bytes (at most `limit`) whose transfer ended by `now`.
  size_t release(Clock::time_point now, Bytes &out, size_t limit = SIZE_MAX);
  // When the next chunk is complete: at least one byte and about a
  // millisecond of line time, so a fast line is not paced byte by byte.
  std::optional<Clock::time_point> next_release() const;
  // The new rate applies to bytes not yet released.
  void set_baud(uint32_t baud, Clock::time_point now);

  uint32_t baud() const { return baud_; }
  size_t queued() const { return queue_.size(); }

 private:
  Clock::time_point finish_of(uint64_t byte_count) const;
  Clock::time_point line_free() const { return finish_of(burst_count_); }

  uint32_t baud_;
  std::deque<uint8_t> queue_;
  Clock::time_point burst_start_{};
  uint64_t burst_count_ = 0;  // bytes released since burst_start_
};

}  // namespace mvsim
