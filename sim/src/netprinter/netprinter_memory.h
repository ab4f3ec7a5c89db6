// The network printer's state, shared by its thread and its readers.
#pragma once

#include "morvane_sim/netprinter_config.h"

#include <mutex>

namespace mvsim {

class NetPrinterMemory {
 public:
  explicit NetPrinterMemory(NetPrinterState initial) : state_(std::move(initial)) {}

  template <typename F>
  auto update(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(state_);
  }
  NetPrinterState snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
  }

 private:
  mutable std::mutex mutex_;
  NetPrinterState state_;
};

}  // namespace mvsim
