#pragma once
#include <string>

#include "morvane_sim/simulator.h"

// The simulator running in-process for one test: started from its
// configuration when made, stopped when gone.
namespace morvane::testing_support {

class SimHost {
 public:
  explicit SimHost(const mvsim::SimConfig &config);
  ~SimHost();
  SimHost(const SimHost &) = delete;
  SimHost &operator=(const SimHost &) = delete;

  // False when the start failed; Error() says why.
  bool Started() const { return started_; }
  const std::string &Error() const { return error_; }

  mvsim::Simulator &sim() { return sim_; }
  const mvsim::Simulator &sim() const { return sim_; }
  mvsim::Simulator *operator->() { return &sim_; }
  const mvsim::Simulator *operator->() const { return &sim_; }

  // The receipt printer on TCP (a free port of 127.0.0.1) and on a
  // pseudo-terminal, behaving as told.
  static mvsim::SimConfig PrinterConfig(const mvsim::PrinterBehaviour &behaviour = {});

 private:
  mvsim::Simulator sim_;
  std::string error_;
  bool started_ = false;
};

}  // namespace morvane::testing_support
