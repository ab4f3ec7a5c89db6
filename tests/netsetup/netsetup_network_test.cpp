// Discovery, configuration and provisioning against simulated network
// printers, each behind its own link from a host namespace that the test
// makes: nothing here broadcasts outside it. Without root the tests skip.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "morvane.h"
#include "support/netsetup_rig.h"
#include "support/later.h"
#include "support/wait.h"

using morvane::testing_support::Eventually;
using morvane::testing_support::Later;
using netsetup_test::PrinterNetwork;

namespace {

using Clock = std::chrono::steady_clock;

const char *const kMacA = "02-4D-56-00-00-0A";
const char *const kMacB = "02-4D-56-00-00-0B";

mvsim::NetPrinterConfig Printer(uint8_t lastMacByte, const std::string &name) {
  mvsim::NetPrinterConfig config;
  config.mac[5] = lastMacByte;
  config.name = name;
  return config;
}

struct Found {
  std::string local, mac, ip, name;
  bool operator<(const Found &o) const {
    return std::tie(local, mac, ip, name) < std::tie(o.local, o.mac, o.ip, o.name);
  }
  bool operator==(const Found &o) const { return !(*this < o) && !(o < *this); }
};

std::ostream &operator<<(std::ostream &out, const Found &f) {
  return out << "{" << f.local << ", " << f.mac << ", " << f.ip << ", " << f.name << "}";
}

// What a search reported, and whether anything came after it returned.
class Findings {
 public:
  static void Callback(const char *local, const char *mac, const char *ip, const char *name,
                       void *context) {
    auto *self = static_cast<Findings *>(context);
    if (self->returned_.load()) self->late_.fetch_add(1);
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->counts_[Found{local, mac, ip, name}];
  }

  // MV_Port_EnumNetPrinter in the host namespace; its result.
  int Search(PrinterNetwork &network, unsigned timeout, int *cancel = nullptr) {
    int result = -1;
    network.OnHost([&] { result = MV_Port_EnumNetPrinter(timeout, cancel, Callback, this); });
    returned_.store(true);
    return result;
  }

  std::set<Found> Distinct() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<Found> out;
    for (const auto &c : counts_) out.insert(c.first);
    return out;
  }
  int Count(const Found &f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(f);
    return it == counts_.end() ? 0 : it->second;
  }
  int Late() const { return late_.load(); }

 private:
  mutable std::mutex mutex_;
  std::map<Found, int> counts_;
  std::atomic<bool> returned_{false};
  std::atomic<int> late_{0};
};

#define REQUIRE_NETWORK(network) \
  if (!(network).Ready()) GTEST_SKIP() << "no test network: " << (network).Reason()

// Printer A ("Alpha") behind the first link, B ("Beta") behind the second.
class NetTwoPrinters : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETWORK(network);
    a = network.StartPrinter(0, Printer(0x0A, "Alpha"));
    b = network.StartPrinter(1, Printer(0x0B, "Beta"));
    ASSERT_TRUE(a && b);
  }

  PrinterNetwork network;
  std::unique_ptr<mvsim::NetPrinter> a, b;
};

// Each interface is searched through its own sockets: a printer that only
// one link reaches is found there, by both protocols, and reported again
// on every cycle.
TEST_F(NetTwoPrinters, DiscoveryFindsThePrinterOfEachInterfaceByBothProtocols) {
  Findings findings;
  EXPECT_EQ(findings.Search(network, 1000), 0);

  const std::set<Found> expected = {
      {"10.77.1.1", kMacA, "10.77.1.2", "Alpha"},
      {"10.77.1.1", kMacA, "10.77.1.2", "10.77.1.2"},  // firmware reply: no name
      {"10.77.2.1", kMacB, "10.77.2.2", "Beta"},
      {"10.77.2.1", kMacB, "10.77.2.2", "10.77.2.2"},
  };
  EXPECT_EQ(findings.Distinct(), expected);
  for (const Found &f : expected) EXPECT_GE(findings.Count(f), 2) << f;
  // A time-out of 1000 ms runs for more than one whole second, four cycles
  // a second.
  for (const auto *printer : {a.get(), b.get()}) {
    EXPECT_GE(printer->state().discovery_queries, 4u);
    EXPECT_GE(printer->state().firmware_queries, 4u);
    EXPECT_EQ(printer->state().bad, 0u);
  }
  EXPECT_EQ(findings.Late(), 0);
}

// The printer sends only hostile replies: wrong sizes, types and magic,
// oversized datagrams, a name field with no zero under a 4 GiB length, an
// empty name. Only the last two shapes are replies; the unterminated name
// comes out as its 128 bytes.
TEST(NetDiscovery, HostileRepliesReportOnlyWellFormedOnesWithBoundedNames) {
  PrinterNetwork network;
  REQUIRE_NETWORK(network);
  mvsim::NetPrinterConfig config = Printer(0x0A, "Alpha");
  config.malformed = true;
  auto a = network.StartPrinter(0, config);
  ASSERT_TRUE(a);

  Findings findings;
  EXPECT_EQ(findings.Search(network, 1000), 0);
  const std::set<Found> expected = {
      {"10.77.1.1", kMacA, "10.77.1.2", std::string(128, 'X')},
      {"10.77.1.1", kMacA, "10.77.1.2", "10.77.1.2"},
  };
  EXPECT_EQ(findings.Distinct(), expected);
}

TEST(NetDiscovery, CancelEndsTheSearchSoonAndNoCallbackFollows) {
  PrinterNetwork network;
  REQUIRE_NETWORK(network);
  mvsim::NetPrinterConfig config = Printer(0x0A, "Alpha");
  config.flood = 50;  // the receive threads are busy when the cancel comes
  auto a = network.StartPrinter(0, config);
  ASSERT_TRUE(a);

  int cancel = 0;
  Findings findings;
  const auto start = Clock::now();
  {
    Later stop(700, [&] { __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED); });
    EXPECT_EQ(findings.Search(network, 30000, &cancel), 0);
  }
  // Far below the 30 s time-out: a bound against a cancel that is not seen.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_GE(findings.Count({"10.77.1.1", kMacA, "10.77.1.2", "Alpha"}), 2);
  usleep(200 * 1000);
  EXPECT_EQ(findings.Late(), 0);
}

// No interface but loopback: the search goes out from 0.0.0.0, reaches
// nobody and still returns 0.
TEST(NetDiscovery, WithoutInterfacesSearchesFromAnyAddressAndReturns) {
  morvane::testing_support::NetworkNamespace empty;
  if (!empty.Made()) GTEST_SKIP() << empty.Reason();
  ASSERT_TRUE(empty.Ip("link set lo up"));
  Findings findings;
  int result = -1;
  ASSERT_TRUE(empty.Run(
      [&] { result = MV_Port_EnumNetPrinter(0, nullptr, Findings::Callback, &findings); }));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(findings.Distinct().empty());
}

// MV_UDPBroadcast_ calls from the first link's host address to the
// broadcast address.
struct Configure {
  PrinterNetwork &network;
  unsigned resend = 100;
  unsigned timeout = 3000;

  int Name(const char *mac, const char *name) {
    return OnHost([&] {
      return MV_UDPBroadcast_ConfigName("10.77.1.1", 0, "255.255.255.255", 3289, mac, name, resend,
                                        timeout);
    });
  }
  int IP(const char *mac, int mode, const char *ip, const char *mask, const char *gateway) {
    return OnHost([&] {
      return MV_UDPBroadcast_ConfigIP("10.77.1.1", 0, "255.255.255.255", 3289, mac, mode, ip, mask,
                                      gateway, resend, timeout);
    });
  }
  int Confirm(const char *mac) {
    return OnHost([&] {
      return MV_UDPBroadcast_ConfirmConfiguration("10.77.1.1", 0, "255.255.255.255", 3289, mac,
                                                  resend, timeout);
    });
  }
  template <typename F>
  int OnHost(F f) {
    int result = -1;
    network.OnHost([&] { result = f(); });
    return result;
  }
};

TEST_F(NetTwoPrinters, ConfigurationRoundTripsChangeThePrinterAndDiscoverySeesIt) {
  ASSERT_TRUE(a->state().follows_address) << "the simulator cannot send from a new address";
  Configure configure{network};

  EXPECT_EQ(configure.Name(kMacA, "Kitchen"), 1);
  EXPECT_EQ(a->state().name, "Kitchen");
  EXPECT_EQ(configure.IP(kMacA, 1, "192.168.50.7", "255.255.255.0", "192.168.50.1"), 1);
  EXPECT_EQ(a->state().ip, "192.168.50.7");
  EXPECT_EQ(a->state().mask, "255.255.255.0");
  EXPECT_EQ(a->state().gateway, "192.168.50.1");
  EXPECT_FALSE(a->state().automatic);
  EXPECT_EQ(configure.Confirm(kMacA), 1);
  EXPECT_GE(a->state().confirms, 1u);

  Findings findings;
  findings.Search(network, 1000);
  EXPECT_EQ(findings.Count({"10.77.1.1", kMacA, "10.77.1.2", "Kitchen"}), 0);
  EXPECT_GE(findings.Count({"10.77.1.1", kMacA, "192.168.50.7", "Kitchen"}), 1);
  EXPECT_GE(findings.Count({"10.77.2.1", kMacB, "10.77.2.2", "Beta"}), 1);

  // Mode 0: the printer's automatic mode, its address kept.
  EXPECT_EQ(configure.IP(kMacA, 0, "0.0.0.0", "0.0.0.0", "0.0.0.0"), 1);
  EXPECT_TRUE(a->state().automatic);
  EXPECT_EQ(a->state().ip, "192.168.50.7");
  // A 200-byte name arrives as its first 127 bytes.
  EXPECT_EQ(configure.Name(kMacA, std::string(200, 'n').c_str()), 1);
  EXPECT_EQ(a->state().name, std::string(127, 'n'));

  // The other link's printer heard none of it.
  EXPECT_EQ(b->state().name, "Beta");
  EXPECT_EQ(b->state().set_name + b->state().set_address + b->state().foreign, 0u);
}

// Two printers on one link hear every broadcast; only the one addressed
// answers and changes.
TEST(NetConfig, OnlyTheAddressedPrinterChanges) {
  PrinterNetwork network;
  REQUIRE_NETWORK(network);
  auto a = network.StartPrinter(0, Printer(0x0A, "Alpha"));
  auto b = network.StartPrinter(0, Printer(0x0B, "Beta"));
  ASSERT_TRUE(a && b);
  Configure configure{network, 100, 500};

  EXPECT_EQ(configure.Name(kMacB, "Office"), 1);
  EXPECT_EQ(b->state().name, "Office");
  EXPECT_EQ(a->state().name, "Alpha");
  // A hears the same broadcast, perhaps after B has answered.
  EXPECT_TRUE(Eventually([&] { return a->state().foreign >= 1; }));
  // A MAC that nobody has.
  EXPECT_EQ(configure.Name("02-4D-56-00-00-0C", "Nobody"), 0);
  EXPECT_EQ(a->state().name, "Alpha");
  EXPECT_EQ(b->state().name, "Office");
}

// A printer that answers wrongly or not at all: the request is resent
// until the time-out, and the call fails.
TEST(NetConfig, RepliesThatAreNotTheRequestsDoNotEndTheWait) {
  PrinterNetwork network;
  REQUIRE_NETWORK(network);
  struct Row {
    const char *what;
    bool wrongMac, malformed, silent;
    uint32_t flood;
  };
  const Row rows[] = {
      /* 0 */ {"another printer's MAC", true, false, false, 0},
      /* 1 */ {"hostile replies", false, true, false, 0},
      /* 2 */ {"a flood of hostile replies", false, true, false, 20},
      /* 3 */ {"silence", false, false, true, 0},
  };
  Configure configure{network, 100, 600};
  for (const Row &row : rows) {
    mvsim::NetPrinterConfig config = Printer(0x0A, "Alpha");
    config.wrong_mac = row.wrongMac;
    config.malformed = row.malformed;
    config.silent = row.silent;
    config.flood = row.flood;
    auto a = network.StartPrinter(0, config);
    ASSERT_TRUE(a) << row.what;
    EXPECT_EQ(configure.Name(kMacA, "Kitchen"), 0) << row.what;
    EXPECT_EQ(configure.Confirm(kMacA), 0) << row.what;
    // Resent every 100 ms for 600 ms.
    EXPECT_GE(a->state().set_name, 4u) << row.what;
    EXPECT_GE(a->state().confirms, 4u) << row.what;
  }
}

// A datagram socket on loopback that counts what reaches it.
class LoopbackSink {
 public:
  LoopbackSink() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~LoopbackSink() { close(fd_); }
  unsigned short Port() const { return port_; }
  // Datagrams waiting now, taken.
  int Take() {
    int n = 0;
    char buffer[512];
    while (recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) ++n;
    return n;
  }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

// A text that is not well formed: 0, and nothing on the wire. Unicast to
// loopback only: nothing here is broadcast.
TEST(NetConfig, TextsNotWellFormedSendNothing) {
  LoopbackSink sink;
  ASSERT_NE(sink.Port(), 0);
  const unsigned short port = sink.Port();
  const char *mac = "02-4D-56-00-00-0A";
  const char *ip = "10.0.0.9";
  auto configIP = [&](const char *m, const char *i, const char *k, const char *g) {
    return MV_UDPBroadcast_ConfigIP("127.0.0.1", 0, "127.0.0.1", port, m, 1, i, k, g, 50, 150);
  };
  const struct {
    const char *what;
    std::function<int()> call;
  } rows[] = {
      /* 0 */ {"short MAC", [&] { return configIP("02-4D-56-00-00", ip, ip, ip); }},
      /* 1 */ {"bad address", [&] { return configIP(mac, "10.0.0.256", ip, ip); }},
      /* 2 */ {"bad mask", [&] { return configIP(mac, ip, "255.255.255", ip); }},
      /* 3 */ {"bad gateway", [&] { return configIP(mac, ip, ip, "gateway"); }},
      /* 4 */
      {"null MAC",
       [&] {
         return MV_UDPBroadcast_ConfirmConfiguration("127.0.0.1", 0, "127.0.0.1", port, nullptr, 50,
                                                     150);
       }},
      /* 5 */
      {"null name",
       [&] {
         return MV_UDPBroadcast_ConfigName("127.0.0.1", 0, "127.0.0.1", port, mac, nullptr, 50,
                                           150);
       }},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(row.call(), 0) << row.what;
    EXPECT_EQ(sink.Take(), 0) << row.what;
  }
  // The same call with good texts reaches the sink, resent until the time-out.
  EXPECT_EQ(configIP(mac, ip, ip, ip), 0);
  EXPECT_GE(sink.Take(), 2);
}

// Provisioning from 0.0.0.0 needs a route for its broadcasts: through the
// first link, where the wireless printer listens.
class NetProvisioning : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETWORK(network_);
    ASSERT_TRUE(network_.RouteDefaultThrough(0));
  }
  std::unique_ptr<mvsim::NetPrinter> Start(uint32_t answer, bool silent = false) {
    mvsim::NetPrinterConfig config = Printer(0x0A, "Alpha");
    config.airkiss_answer = answer;
    config.silent = silent;
    return network_.StartPrinter(0, config);
  }
  int Provision(const char *ssid, const char *password, unsigned timeout) {
    int result = -1;
    network_.OnHost([&] { result = MV_Airkiss_ConfigWireless(ssid, password, timeout); });
    return result;
  }

  PrinterNetwork network_;
};

TEST_F(NetProvisioning, CompletesWhenThePrinterSendsBackTwentyCopies) {
  auto printer = Start(20);
  ASSERT_TRUE(printer);
  // A cancel before the call does not touch it.
  MV_Airkiss_CancelConfig();
  EXPECT_EQ(Provision("Morvane-Lab", "s3cret pass!", 20000), 1);
  const mvsim::NetPrinterState state = printer->state();
  EXPECT_EQ(state.provisioned, 1u);
  EXPECT_EQ(state.ssid, "Morvane-Lab");
  EXPECT_EQ(state.password, "s3cret pass!");
  EXPECT_NE(state.random_byte, 0);
}

TEST_F(NetProvisioning, NineteenCopiesAreNotEnough) {
  auto printer = Start(19);
  ASSERT_TRUE(printer);
  // A pass of these lengths takes some 17 s, so that the printer decodes
  // and answers once (after about 2 s) within this run.
  const std::string ssid(32, 's'), password(32, 'p');
  EXPECT_EQ(Provision(ssid.c_str(), password.c_str(), 4000), 0);
  EXPECT_EQ(printer->state().provisioned, 1u);
  EXPECT_EQ(printer->state().ssid, ssid);
}

// The host hears its own zero-filled broadcasts; they never count.
TEST_F(NetProvisioning, NoAnswerNoSuccess) {
  auto printer = Start(20, true);
  ASSERT_TRUE(printer);
  EXPECT_EQ(Provision("ab", "1234", 1000), 0);
  EXPECT_GT(printer->state().provisioning_datagrams, 100u);
}

TEST_F(NetProvisioning, CancelEndsTheRun) {
  auto printer = Start(20, true);
  ASSERT_TRUE(printer);
  const auto start = Clock::now();
  {
    Later cancel(500, [] { MV_Airkiss_CancelConfig(); });
    EXPECT_EQ(Provision("Morvane-Lab", "s3cret pass!", 30000), 0);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
