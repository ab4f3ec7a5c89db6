#include "proto/KxRoundTripTimer.h"

#include <algorithm>

namespace morvane {

void KxRoundTripTimer::Sample(uint32_t ms) {
  const uint64_t us = static_cast<uint64_t>(ms) * 1000;
  if (!measured_) {
    measured_ = true;
    smoothedUs_ = us;
    variationUs_ = us / 2;
    return;
  }
  const uint64_t deviation = smoothedUs_ > us ? smoothedUs_ - us : us - smoothedUs_;
  variationUs_ = (3 * variationUs_ + deviation) / 4;
  smoothedUs_ = (7 * smoothedUs_ + us) / 8;
}

uint32_t KxRoundTripTimer::ResendAfter(uint32_t resends, uint32_t capMs) const {
  // The clock's granularity stands in for a variation too small to see.
  const uint64_t baseUs =
      measured_ ? smoothedUs_ + std::max<uint64_t>(1000, 4 * variationUs_) : kInitialMs * 1000ull;
  const uint64_t baseMs = std::max<uint64_t>((baseUs + 999) / 1000, kFloorMs);
  const uint64_t backedOff = baseMs << std::min<uint32_t>(resends, 20);
  // The floor holds against a smaller cap too: a time-out of 0 would
  // otherwise resend without pause.
  return static_cast<uint32_t>(std::min<uint64_t>(backedOff, std::max(capMs, kFloorMs)));
}

}  // namespace morvane
