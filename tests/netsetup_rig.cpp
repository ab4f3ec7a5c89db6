/*
 * Builds a test network out of network namespaces: a host and two printers, each printer joined to
 * the host by its own veth pair on its own /24 subnet, host at .1 and printer at .2. The
 * constructor stops at the first namespace that was not made or the first ip command that fails,
 * and leaves the cause in reason_. StartPrinter then runs a simulated printer inside one printer
 * namespace, and OnHost runs code in the host's.
 */
#include "netsetup_rig.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace netsetup_test {

using morvane::testing_support::NetworkNamespace;

PrinterNetwork::PrinterNetwork() {
  for (const auto *ns : {&host_, &printers_[0], &printers_[1]}) {
    if (!ns->Made()) {
      reason_ = ns->Reason();
      return;
    }
  }
  for (int i = 0; i < 2; ++i) {
    const std::string host = "h" + std::to_string(i);
    const std::string peer = "p" + std::to_string(i);
    const std::string net = "10.77." + std::to_string(i + 1) + ".";
    const std::vector<std::pair<const NetworkNamespace *, std::string>> commands = {
        {&host_,
         "link add " + host + " type veth peer name " + peer + " netns " + printers_[i].Name()},
        {&host_, "addr add " + net + "1/24 brd + dev " + host},
        {&printers_[i], "addr add " + net + "2/24 brd + dev " + peer},
        {&host_, "link set " + host + " up"},
        {&printers_[i], "link set " + peer + " up"},
        {&printers_[i], "link set lo up"},
    };
    for (const auto &c : commands) {
      if (!c.first->Ip(c.second)) {
        reason_ = "`ip -n " + c.first->Name() + " " + c.second + "` failed";
        return;
      }
    }
  }
  if (!host_.Ip("link set lo up")) reason_ = "the host namespace's loopback did not come up";
}

bool PrinterNetwork::RouteDefaultThrough(int link) {
  return host_.Ip("route add default dev h" + std::to_string(link));
}

std::unique_ptr<mvsim::NetPrinter> PrinterNetwork::StartPrinter(
    int link, const mvsim::NetPrinterConfig &config) {
  auto printer = std::make_unique<mvsim::NetPrinter>(config);
  bool started = false;
  std::string error;
  // The printer's sockets and thread are made inside, and stay there.
  printers_[link].Run([&] { started = printer->start(&error); });
  EXPECT_TRUE(started) << error;
  return started ? std::move(printer) : nullptr;
}

void PrinterNetwork::OnHost(const std::function<void()> &f) { EXPECT_TRUE(host_.Run(f)); }

}  // namespace netsetup_test
