#pragma once
#include <cstdint>

namespace morvane {

// The round trips of one handle's requests and the time after which a reply
// is taken as lost, as TCP keeps them (RFC 6298): a smoothed round trip and
// its variation, the resend time their sum with four variations.
class KxRoundTripTimer {
 public:
  // Below this a resend would race replies that are merely queued behind
  // others, and the clock counts whole milliseconds.
  static constexpr uint32_t kFloorMs = 5;
  // Before the first round trip, as RFC 6298 starts.
  static constexpr uint32_t kInitialMs = 1000;

  // A request sent once and answered after ms. A resent one's reply may
  // answer either sending, so it is no sample (Karn's rule).
  void Sample(uint32_t ms);
  // The wait for a reply before its request is sent again for the
  // resends-th time (0 for the first wait): the resend time doubled per
  // resend, at least the floor, never past capMs unless that is below the
  // floor.
  uint32_t ResendAfter(uint32_t resends, uint32_t capMs) const;

 private:
  bool measured_ = false;
  // In microseconds, so that the smoothing keeps what whole milliseconds lose.
  uint64_t smoothedUs_ = 0;
  uint64_t variationUs_ = 0;
};

}  // namespace morvane
