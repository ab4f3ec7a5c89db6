#pragma once
#include <cstdint>

namespace morvane {

// Milliseconds of a clock that never goes backwards; every time-out of the
// SDK is measured on it.
uint64_t NowMs();

// Whole seconds of the same clock, for the one-second time limits of the
// timed I/O operations.
int64_t NowSeconds();

// The first NowMs() at which more than ceil(timeoutMs / 1000) whole seconds
// have passed since now on the NowSeconds() clock: the one-second time limit
// of the timed I/O operations, as a deadline that a wait can sleep towards.
uint64_t WholeSecondsDeadline(uint32_t timeoutMs);

void SleepMs(uint32_t ms);

// Milliseconds since 1970-01-01 00:00 UTC on the system's clock, which may
// jump: for times handed to callers, never for time-outs.
int64_t WallClockMs();

}  // namespace morvane
