/*
 * Runs all links on one background thread. Each pass rebuilds a ppoll() set from an eventfd plus
 * the descriptors each link's watch() adds, then sleeps until an event or the earliest link
 * deadline. It then calls each link's service() with its own slice of the set. stop() and wake()
 * reach the thread through the eventfd.
 */
#include "core/event_loop_posix.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mvsim {

EventLoop::EventLoop(std::vector<std::unique_ptr<Link>> links) : links_(std::move(links)) {}

EventLoop::~EventLoop() { stop(); }

std::unique_ptr<EventLoop> EventLoop::start(std::vector<std::unique_ptr<Link>> links,
                                            std::string *error) {
  std::unique_ptr<EventLoop> loop(new EventLoop(std::move(links)));
  loop->wake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!loop->wake_.valid()) {
    if (error) *error = std::string("eventfd: ") + std::strerror(errno);
    return nullptr;
  }
  loop->thread_ = std::thread(&EventLoop::run, loop.get());
  return loop;
}

// Returns at once when no thread runs, so calling it again, or the destructor after stop(), does
// nothing; stopping_ is set before the wake so the woken pass ends the loop.
void EventLoop::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  wake();
  thread_.join();
}

void EventLoop::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void EventLoop::run() {
  std::vector<pollfd> fds;
  // first[i] is where link i's descriptors start, and the extra last entry marks the end; with two
  // links adding 2 and 1 descriptors, first is {1, 3, 4}.
  std::vector<size_t> first(links_.size() + 1);
  while (!stopping_) {
    fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
    Clock::time_point deadline = Clock::time_point::max();
    for (size_t i = 0; i < links_.size(); ++i) {
      first[i] = fds.size();
      links_[i]->watch(fds, deadline);
    }
    first[links_.size()] = fds.size();

    timespec timeout{};
    const Clock::time_point now = Clock::now();
    // A deadline already passed keeps the zero timeout so ppoll returns at once; no deadline
    // passes null and waits only for descriptors.
    if (deadline > now && deadline != Clock::time_point::max()) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
      timeout.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    const timespec *wait = deadline == Clock::time_point::max() ? nullptr : &timeout;
    if (ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      // Reading resets the eventfd counter; otherwise it would stay readable and every later ppoll
      // would return at once.
      [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
    }
    const Clock::time_point woke = Clock::now();
    for (size_t i = 0; i < links_.size(); ++i)
      links_[i]->service(fds.data() + first[i], first[i + 1] - first[i], woke);
  }
}

}  // namespace mvsim
