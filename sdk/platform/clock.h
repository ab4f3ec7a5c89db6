#pragma once
#include <cstdint>

namespace morvane {

// Milliseconds of a clock that never goes backwards; every time-out of the
// SDK is measured on it.
uint64_t NowMs();

// Whole seconds of the same clock, for the one-second time limits of the
// timed I/O operations.
int64_t NowSeconds();

void SleepMs(uint32_t ms);

}  // namespace morvane
