/*
 * Paces one direction of a line by time. Pushing onto an empty queue starts a burst, no earlier
 * than the end of the bytes already released. release() hands out only the bytes covered by the
 * time elapsed since burst_start_, at 10 bits each, less the burst_count_ already released.
 */
#include "links/line_pacer.h"

#include <algorithm>

namespace mvsim {

namespace {

constexpr uint64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr uint64_t kNanosPerSecond = 1000000000;
// Keeps elapsed-nanoseconds-times-rate products far from overflow in
// endless streams.
constexpr uint64_t kRebaseAfter = 1u << 20;

}  // namespace

LinePacer::LinePacer(uint32_t baud) : baud_(baud) {}

LinePacer::Clock::time_point LinePacer::finish_of(uint64_t byte_count) const {
  // Exact integer product: 2^63 ns of line time is far beyond any run.
  return burst_start_ +
         std::chrono::nanoseconds(byte_count * kBitsPerByte * kNanosPerSecond / baud_);
}

void LinePacer::push(const uint8_t *data, size_t size, Clock::time_point now) {
  if (baud_ != 0 && queue_.empty()) {
    const Clock::time_point start = std::max(now, line_free());
    burst_start_ = start;
    burst_count_ = 0;
  }
  queue_.insert(queue_.end(), data, data + size);
}

size_t LinePacer::release(Clock::time_point now, Bytes &out, size_t limit) {
  size_t n = std::min(queue_.size(), limit);
  if (baud_ != 0 && now >= burst_start_) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - burst_start_).count();
    // At 115200 baud, 1 ms after the burst start gives 1e6 × 115200 / 1e10 = 11 whole bytes.
    const uint64_t done = static_cast<uint64_t>(elapsed) * baud_ / (kBitsPerByte * kNanosPerSecond);
    n = std::min<uint64_t>(n, done > burst_count_ ? done - burst_count_ : 0);
  } else if (baud_ != 0) {
    n = 0;
  }
  out.insert(out.end(), queue_.begin(), queue_.begin() + n);
  queue_.erase(queue_.begin(), queue_.begin() + n);
  burst_count_ += n;
  if (baud_ != 0 && burst_count_ >= kRebaseAfter) {
    // Restarting the burst at the end of the released bytes leaves later timing unchanged.
    burst_start_ = line_free();
    burst_count_ = 0;
  }
  return n;
}

std::optional<LinePacer::Clock::time_point> LinePacer::next_release() const {
  if (queue_.empty()) return std::nullopt;
  if (baud_ == 0) return Clock::time_point::min();
  // At 115200 baud this gives 11 bytes; below 10000 baud it gives 1.
  const uint64_t per_ms = std::max<uint64_t>(1, baud_ / (kBitsPerByte * 1000));
  return finish_of(burst_count_ + std::min<uint64_t>(per_ms, queue_.size()));
}

void LinePacer::set_baud(uint32_t baud, Clock::time_point now) {
  // Bytes already released keep their old timing; when the old rate was 0, timing starts at now.
  burst_start_ = baud_ != 0 ? line_free() : now;
  burst_count_ = 0;
  baud_ = baud;
}

}  // namespace mvsim
