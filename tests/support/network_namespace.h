#pragma once
#include <functional>
#include <string>

namespace morvane::testing_support {

// A network namespace of the test's own, with nothing in it but a loopback
// interface that is down; removed with the object. Making one needs root:
// Made() says whether it exists, Reason() why not.
class NetworkNamespace {
 public:
  NetworkNamespace();
  ~NetworkNamespace();
  NetworkNamespace(const NetworkNamespace &) = delete;
  NetworkNamespace &operator=(const NetworkNamespace &) = delete;

  bool Made() const { return made_; }
  const std::string &Reason() const { return reason_; }
  const std::string &Name() const { return name_; }

  // Runs `ip` inside the namespace with these arguments ("link set lo up").
  bool Ip(const std::string &arguments) const;
  // Runs f on a thread that joined the namespace, so that the sockets it
  // makes live there; the rest of the process stays outside. False, with f
  // not run, when the thread could not join.
  bool Run(const std::function<void()> &f) const;

 private:
  std::string name_;
  bool made_ = false;
  std::string reason_;
};

}  // namespace morvane::testing_support
