#include "core/fault_injector.h"

#include <algorithm>

namespace mvsim {

namespace {

// FNV-1a of the fault's name mixed into the seed by SplitMix64: streams of
// different faults share no state, and a seed of 0 is as good as any.
uint64_t stream_seed(uint64_t seed, const char *name) {
  uint64_t h = 0xCBF29CE484222325u;
  for (const char *c = name; *c != '\0'; ++c) h = (h ^ static_cast<uint8_t>(*c)) * 0x100000001B3u;
  uint64_t z = seed ^ h;
  z += 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

double unit(std::mt19937_64 &rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

}  // namespace

void FaultOutcome::count(Counters &counters) const {
  for (const ReplyFaultRow &row : kReplyFaults) counters.*row.counter += of(row.fault);
}

FaultInjector::FaultInjector(const FaultConfig &config) : config_(config) {
  for (size_t i = 0; i < kReplyFaults.size(); ++i)
    streams_[i].seed(stream_seed(config.seed, kReplyFaults[i].name));
}

FaultOutcome FaultInjector::plan(Outgoing reply, std::vector<Outgoing> &out) {
  // Every fault draws once per reply (corrupt twice: whether and where),
  // whatever is decided, so its decisions depend only on the seed and the
  // number of replies.
  std::array<bool, kReplyFaults.size()> chosen{};
  for (size_t i = 0; i < kReplyFaults.size(); ++i) {
    const double p = config_.*kReplyFaults[i].probability;
    chosen[i] = unit(streams_[i]) < p && p > 0;
  }
  const auto wants = [&chosen](ReplyFault f) { return chosen[static_cast<size_t>(f)]; };
  const uint64_t corrupt_at = streams_[static_cast<size_t>(ReplyFault::Corrupt)]();

  FaultOutcome outcome;
  const auto happen = [&outcome](ReplyFault f) { outcome.happened[static_cast<size_t>(f)] = true; };
  if (wants(ReplyFault::Drop)) {
    happen(ReplyFault::Drop);
    return outcome;
  }
  if (wants(ReplyFault::Corrupt) && !reply.bytes.empty()) {
    happen(ReplyFault::Corrupt);
    reply.bytes[corrupt_at % reply.bytes.size()] ^= 0xFF;
  }
  if (wants(ReplyFault::Delay)) {
    happen(ReplyFault::Delay);
    reply.due += std::chrono::milliseconds(config_.delay_ms);
  }
  if (!held_ && wants(ReplyFault::Reorder)) {
    happen(ReplyFault::Reorder);
    held_ = std::move(reply);
    return outcome;
  }
  if (wants(ReplyFault::Duplicate)) {
    happen(ReplyFault::Duplicate);
    out.push_back(reply);
  }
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
