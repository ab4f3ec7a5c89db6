/*
 * Reads the monotonic and real-time clocks and derives the SDK's millisecond times and
 * whole-second deadlines from them.
 */
#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace morvane {

namespace {
timespec Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}
}  // namespace

uint64_t NowMs() {
  const timespec ts = Monotonic();
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int64_t NowSeconds() { return Monotonic().tv_sec; }

uint64_t WholeSecondsDeadline(uint32_t timeoutMs) {
  // Rounds up, so 1500 ms gives 2 s. At NowSeconds() 100 the deadline is (100 + 2 + 1) * 1000 =
  // 103000, which is more than 2 s and at most 3 s away.
  const uint64_t seconds = (static_cast<uint64_t>(timeoutMs) + 999) / 1000;
  return (static_cast<uint64_t>(NowSeconds()) + seconds + 1) * 1000u;
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int64_t WallClockMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace morvane
