// Decides, reply by reply, what the unreliable link does to it.
#pragma once

#include "morvane_sim/simulator.h"
#include "packet.h"

#include <chrono>
#include <optional>
#include <random>

namespace mvsim {

using Clock = std::chrono::steady_clock;

struct Outgoing {
  Bytes bytes;
  Clock::time_point due;
  uint64_t peer = 0;  // the link's name for the receiver
};

struct FaultOutcome {
  bool dropped = false;
  bool corrupted = false;
  bool duplicated = false;
  bool delayed = false;
  bool reordered = false;
};

class FaultInjector {
 public:
  explicit FaultInjector(const FaultConfig &config);

  // Appends what is to be sent for `reply` (possibly nothing, possibly a
  // reply held back earlier) to `out`.
  FaultOutcome plan(Outgoing reply, std::vector<Outgoing> &out);
  // Forgets a held reply (its receiver went away).
  void forget_held();

 private:
  bool chance(double p, double draw) const { return p > 0 && draw < p; }

  FaultConfig config_;
  std::mt19937_64 rng_;
  std::optional<Outgoing> held_;
};

}  // namespace mvsim
