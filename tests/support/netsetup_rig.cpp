/*
 * Builds a host network namespace joined by one veth pair to each of two printer namespaces, and
 * runs code inside them. The constructor stops at the first namespace not made or the first
 * failing `ip` command, keeping the reason so Ready() tells tests whether the rig exists. Work in
 * a namespace goes through NetworkNamespace::Run, which runs a function on a thread that joined it
 * and waits. HostSocket makes its UDP socket that way, then sends and receives from the calling
 * thread.
 */
#include "support/netsetup_rig.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    // The order is needed: the veth pair is created in the host with its peer moved into the
    // printer namespace, and only then can either end get an address or be set up.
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
  // On failure the printer is dropped here and null returned; the EXPECT above has already
  // recorded the error text.
  return started ? std::move(printer) : nullptr;
}

void PrinterNetwork::OnHost(const std::function<void()> &f) { EXPECT_TRUE(host_.Run(f)); }

void PrinterNetwork::OnPrinterSide(int link, const std::function<void()> &f) {
  EXPECT_TRUE(printers_[link].Run(f));
}

namespace {

sockaddr_in Endpoint(const char *address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

}  // namespace

HostSocket::HostSocket(PrinterNetwork &network, const char *address, uint16_t port) {
  network.OnHost([&] {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Endpoint(address, port);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
  });
}

HostSocket::~HostSocket() { close(fd_); }

void HostSocket::Send(const std::vector<uint8_t> &bytes, const char *to, uint16_t port) {
  const sockaddr_in a = Endpoint(to, port);
  EXPECT_EQ(
      sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&a), sizeof a),
      static_cast<ssize_t>(bytes.size()));
}

std::optional<Datagram> HostSocket::Receive(int ms) {
  pollfd p{fd_, POLLIN, 0};
  // Anything but one ready descriptor, a timeout (0) or a poll error (-1), gives no datagram.
  if (poll(&p, 1, ms) != 1) return std::nullopt;
  std::vector<uint8_t> buffer(70000);
  sockaddr_in from{};
  socklen_t size = sizeof from;
  const ssize_t n =
      recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &size);
  if (n < 0) return std::nullopt;
  buffer.resize(static_cast<size_t>(n));
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  return Datagram{buffer, text};
}

}  // namespace netsetup_test
