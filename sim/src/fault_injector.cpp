#include "fault_injector.h"

namespace mvsim {

FaultInjector::FaultInjector(const FaultConfig &config) : config_(config), rng_(config.seed) {}

FaultOutcome FaultInjector::plan(Outgoing reply, std::vector<Outgoing> &out) {
  // Every reply takes the same number of draws, whatever is decided, so a
  // seed gives the same decisions for the same sequence of replies.
  double draws[5];
  for (double &d : draws) d = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
  const uint64_t corrupt_at = rng_();

  FaultOutcome outcome;
  outcome.dropped = chance(config_.drop, draws[0]);
  if (outcome.dropped) return outcome;
  outcome.corrupted = chance(config_.corrupt, draws[1]) && !reply.bytes.empty();
  if (outcome.corrupted) reply.bytes[corrupt_at % reply.bytes.size()] ^= 0xFF;
  outcome.delayed = chance(config_.delay, draws[3]);
  if (outcome.delayed) reply.due += std::chrono::milliseconds(config_.delay_ms);
  if (!held_ && chance(config_.reorder, draws[4])) {
    outcome.reordered = true;
    held_ = std::move(reply);
    return outcome;
  }
  outcome.duplicated = chance(config_.duplicate, draws[2]);
  if (outcome.duplicated) out.push_back(reply);
  const Clock::time_point due = reply.due;
  out.push_back(std::move(reply));
  if (held_) {
    held_->due = std::max(held_->due, due);
    out.push_back(std::move(*held_));
    held_.reset();
  }
  return outcome;
}

void FaultInjector::forget_held() { held_.reset(); }

}  // namespace mvsim
