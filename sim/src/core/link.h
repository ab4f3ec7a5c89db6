// A transport served by the event loop.
#pragma once

#include "core/fault_injector.h"

#include <poll.h>

#include <string>
#include <vector>

namespace mvsim {

class Link {
 public:
  virtual ~Link() = default;

  // Appends the descriptors to wait on and lowers `deadline` to the next
  // moment the link has work without any descriptor event.
  virtual void watch(std::vector<pollfd> &fds, Clock::time_point &deadline) = 0;
  // Handles the events of the descriptors added by the last watch() and
  // whatever timed work is due.
  virtual void service(const pollfd *fds, size_t count, Clock::time_point now) = 0;
  // "udp 127.0.0.1:5100", "tcp ...", "pty /dev/pts/7"
  virtual std::string description() const = 0;
};

inline void lower_deadline(Clock::time_point &deadline,
                           const std::optional<Clock::time_point> &candidate) {
  if (candidate && *candidate < deadline) deadline = *candidate;
}

}  // namespace mvsim
