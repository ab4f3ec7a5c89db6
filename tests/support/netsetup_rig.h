#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane_sim/netprinter.h"
#include "support/network_namespace.h"

namespace netsetup_test {

// A host namespace with two links, each to a printer namespace of its own,
// so that a printer there is reachable through its link only:
//   host 10.77.1.1 (h0) <-> 10.77.1.2 printer namespace 0
//   host 10.77.2.1 (h1) <-> 10.77.2.2 printer namespace 1
// Everything is removed with the object. Without root, or where namespaces
// cannot be made, Ready() is false and Reason() says why.
class PrinterNetwork {
 public:
  static constexpr const char *kHost[2] = {"10.77.1.1", "10.77.2.1"};
  static constexpr const char *kPrinter[2] = {"10.77.1.2", "10.77.2.2"};

  PrinterNetwork();
  bool Ready() const { return reason_.empty(); }
  const std::string &Reason() const { return reason_; }
  // For `ip netns exec NAME program`.
  const std::string &HostName() const { return host_.Name(); }

  // A default route through link's host interface, which broadcasts from
  // 0.0.0.0 need.
  bool RouteDefaultThrough(int link);
  // Starts a simulated printer in the link's printer namespace; null (with
  // a test failure) when it cannot start.
  std::unique_ptr<mvsim::NetPrinter> StartPrinter(int link, const mvsim::NetPrinterConfig &config);
  // Runs f on a thread in the host namespace, or in the link's printer
  // namespace, and waits for it. What f creates there (sockets, threads,
  // child processes) stays there.
  void OnHost(const std::function<void()> &f);
  void OnPrinterSide(int link, const std::function<void()> &f);

 private:
  morvane::testing_support::NetworkNamespace host_;
  morvane::testing_support::NetworkNamespace printers_[2];
  std::string reason_;
};

struct Datagram {
  std::vector<uint8_t> bytes;
  std::string from;  // the sender's address
};

// A datagram socket on an address and port of the host namespace, for
// talking to a printer byte by byte.
class HostSocket {
 public:
  HostSocket(PrinterNetwork &network, const char *address, uint16_t port);
  ~HostSocket();
  HostSocket(const HostSocket &) = delete;
  HostSocket &operator=(const HostSocket &) = delete;
  bool Bound() const { return bound_; }

  void Send(const std::vector<uint8_t> &bytes, const char *to, uint16_t port);
  // The next datagram within ms; none when nothing came.
  std::optional<Datagram> Receive(int ms = 2000);

 private:
  int fd_ = -1;
  bool bound_ = false;
};

}  // namespace netsetup_test
