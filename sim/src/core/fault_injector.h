// Decides, reply by reply, what the unreliable link does to it.
#pragma once

#include "core/bytes.h"
#include "morvane_sim/simulator_config.h"

#include <array>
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

// The faults of a reply, each a row of kReplyFaults below.
enum class ReplyFault { Drop, Corrupt, Duplicate, Delay, Reorder };

struct ReplyFaultRow {
  ReplyFault fault;
  // Names its generator: each fault draws from its own, seeded with the
  // configured seed and this name, so adding a fault (or reordering the
  // rows) changes no other fault's decisions for a seed.
  const char *name;
  double FaultConfig::*probability;
  uint64_t Counters::*counter;  // replies it happened to
};

inline constexpr std::array<ReplyFaultRow, 5> kReplyFaults = {{
    {ReplyFault::Drop, "drop", &FaultConfig::drop, &Counters::replies_dropped},
    {ReplyFault::Corrupt, "corrupt", &FaultConfig::corrupt, &Counters::replies_corrupted},
    {ReplyFault::Duplicate, "duplicate", &FaultConfig::duplicate, &Counters::replies_duplicated},
    {ReplyFault::Delay, "delay", &FaultConfig::delay, &Counters::replies_delayed},
    {ReplyFault::Reorder, "reorder", &FaultConfig::reorder, &Counters::replies_reordered},
}};

constexpr bool rows_in_enum_order() {
  for (size_t i = 0; i < kReplyFaults.size(); ++i)
    if (static_cast<size_t>(kReplyFaults[i].fault) != i) return false;
  return true;
}
static_assert(rows_in_enum_order(), "kReplyFaults is indexed by ReplyFault");

struct FaultOutcome {
  std::array<bool, kReplyFaults.size()> happened{};  // by row of kReplyFaults
  bool of(ReplyFault fault) const { return happened[static_cast<size_t>(fault)]; }
  void count(Counters &counters) const;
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
  FaultConfig config_;
  std::array<std::mt19937_64, kReplyFaults.size()> streams_;
  std::optional<Outgoing> held_;
};

}  // namespace mvsim
