#pragma once
#include <cstdint>
#include <mutex>
#include <random>

namespace morvane {

class KxSdkHandle;

// Draws the challenge bytes of the open handshake. A generator seeded from
// the system's entropy, so that no two process starts draw the same
// challenges and a recorded answer never passes again.
class KxChallengeSource {
 public:
  KxChallengeSource();
  void Draw(uint8_t out[4]);
  // The one source of the process, seeded at its first use.
  static KxChallengeSource &Process();

 private:
  std::mutex mutex_;
  std::mt19937_64 generator_;
};

// The open handshake of status-report mode: true once the printer answered
// the challenge correctly with a high enough status level; false after
// every attempt went unanswered, or when the port closed.
bool RunOpenHandshake(KxSdkHandle &h);

// Milliseconds the connection stays valid without another basic status
// packet: up to the window of the port's kind (more when the last packet's
// time lies in the future), unlimited without status-report mode, and 0 or
// less when it is not valid or the port is not open.
int64_t ConnectionValidityLeftMs(const KxSdkHandle &h);
inline bool IsConnectionValid(const KxSdkHandle &h) { return ConnectionValidityLeftMs(h) > 0; }

}  // namespace morvane
