// The simulator's one thread: waits on every link's descriptors and timers
// with ppoll() and hands the events back to the links.
#pragma once

#include "core/link.h"
#include "core/posix_io.h"

#include <atomic>
#include <memory>
#include <thread>

namespace mvsim {

class EventLoop {
 public:
  // A loop already serving links on its own thread; null with a message
  // when it could not start.
  static std::unique_ptr<EventLoop> start(std::vector<std::unique_ptr<Link>> links,
                                          std::string *error);
  ~EventLoop();
  EventLoop(const EventLoop &) = delete;
  EventLoop &operator=(const EventLoop &) = delete;

  // Wakes the thread and joins it.
  void stop();
  // Makes the thread look at every link again, as after an event.
  void wake();

 private:
  explicit EventLoop(std::vector<std::unique_ptr<Link>> links);
  void run();

  std::vector<std::unique_ptr<Link>> links_;
  UniqueFd wake_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace mvsim
