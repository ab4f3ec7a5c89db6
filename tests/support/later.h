#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace morvane::testing_support {

// Runs f on another thread after ms milliseconds; the destructor waits for
// it.
class Later {
 public:
  Later(int ms, std::function<void()> f)
      : thread_([ms, f = std::move(f)] {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          f();
        }) {}
  ~Later() { thread_.join(); }
  Later(const Later &) = delete;
  Later &operator=(const Later &) = delete;

 private:
  std::thread thread_;
};

}  // namespace morvane::testing_support
