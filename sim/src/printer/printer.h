// The receipt printer behind the printer links: its behaviour, which may
// change while it runs, its counters and its paper output. Links call it
// from the event thread, tests from theirs.
#pragma once

#include "morvane_sim/simulator_config.h"
#include "paper/paper_bitmap.h"

#include <atomic>
#include <mutex>

namespace mvsim {

class Printer {
 public:
  explicit Printer(const PrinterConfig &config)
      : behaviour_(config.behaviour), paper_(config.paper) {}

  const PaperConfig &paper() const { return paper_; }
  // Writes the next numbered sheet; sheets of all links share the numbers.
  void save_sheet(const Bitmap &sheet);

  PrinterBehaviour behaviour() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_;
  }
  void set_behaviour(const PrinterBehaviour &behaviour) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = behaviour;
  }

  template <typename F>
  void count(F &&update) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(counters_);
  }
  PrinterCounters counters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
  }

  // A line fed; the paper runs out after PaperConfig::out_after_lines.
  void feed_line() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters_.lines_printed;
    if (paper_.out_after_lines != 0 && ++lines_on_roll_ >= paper_.out_after_lines)
      behaviour_.paper_out = true;
  }
  void load_paper() {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.paper_out = false;
    lines_on_roll_ = 0;
  }

  // Each link cuts itself once it sees a request it has not seen before.
  void request_cut() { ++cut_requests_; }
  uint64_t cut_requests() const { return cut_requests_.load(); }

 private:
  mutable std::mutex mutex_;
  PrinterBehaviour behaviour_;
  const PaperConfig paper_;
  PrinterCounters counters_;
  size_t sheets_begun_ = 0;
  uint64_t lines_on_roll_ = 0;
  std::atomic<uint64_t> cut_requests_{0};
};

}  // namespace mvsim
