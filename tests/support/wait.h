#pragma once
#include <chrono>
#include <thread>

namespace morvane::testing_support {

// Polls until done() holds or a generous bound passes (a bound against a
// hang, not a timing check). done()'s last value.
template <typename Done>
bool Eventually(Done done, int boundMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace morvane::testing_support
