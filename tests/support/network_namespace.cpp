#include "support/network_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace morvane::testing_support {

namespace {

bool Shell(const std::string &command) { return std::system(command.c_str()) == 0; }

}  // namespace

NetworkNamespace::NetworkNamespace() {
  // Unique per process and object, as tests of several programs may run at
  // once.
  static std::atomic<int> next{0};
  name_ = "mvtest" + std::to_string(getpid()) + "-" + std::to_string(next++);
  if (geteuid() != 0) {
    reason_ = "making a network namespace needs root";
    return;
  }
  made_ = Shell("ip netns add " + name_);
  if (!made_) reason_ = "`ip netns add " + name_ + "` failed";
}

NetworkNamespace::~NetworkNamespace() {
  if (made_) Shell("ip netns del " + name_);
}

bool NetworkNamespace::Ip(const std::string &arguments) const {
  return made_ && Shell("ip -n " + name_ + " " + arguments);
}

bool NetworkNamespace::Run(const std::function<void()> &f) const {
  if (!made_) return false;
  bool joined = false;
  std::thread inside([&] {
    // The network namespace is a property of the thread, not the process.
    const int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    joined = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) close(fd);
    if (joined) f();
  });
  inside.join();
  return joined;
}

}  // namespace morvane::testing_support
