// Round trip of a 12-byte request and a 12-byte reply through MV_Port_Write
// and MV_Port_Read against a loopback echo peer, beside the same exchange on
// a raw socket in the same run. Goal: port median at most 3 x raw median.
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "morvane.h"
#include "support/descriptor_io.h"
#include "support/loopback.h"

using namespace morvane;
using testing_support::ReadUpTo;
using testing_support::WriteAll;

namespace {

constexpr int kRounds = 20000;
constexpr int kWarmUp = 500;
constexpr size_t kSize = 12;

// Answers every 12 bytes with the same 12 bytes until the caller closes.
std::thread EchoPeer(loopback::TcpListener &listener) {
  const int fd = listener.Accept();
  return std::thread([fd] {
    for (;;) {
      const std::vector<uint8_t> request = ReadUpTo(fd, kSize, 10000);
      if (request.size() != kSize || !WriteAll(fd, request.data(), kSize)) break;
    }
    close(fd);
  });
}

void Report(const char *name, const std::vector<double> &us) {
  std::printf("%-28s median %7.1f us  p90 %7.1f us  p99 %7.1f us\n", name,
              bench::Percentile(us, 0.5), bench::Percentile(us, 0.9), bench::Percentile(us, 0.99));
}

// Runs warm-up and measured rounds of one exchange; the measured times.
template <typename Exchange>
std::vector<double> Measure(Exchange exchange) {
  std::vector<double> us;
  us.reserve(kRounds);
  for (int i = 0; i < kWarmUp + kRounds; ++i) {
    const auto start = bench::Clock::now();
    if (!exchange()) {
      std::fprintf(stderr, "exchange %d failed\n", i);
      break;
    }
    if (i >= kWarmUp) us.push_back(bench::MicrosecondsSince(start));
  }
  return us;
}

}  // namespace

int main() {
  const uint8_t request[kSize] = {0x1B, 0x40, 0x10, 0x04, 1, 2, 3, 4, 5, 6, 7, 8};

  loopback::TcpListener portListener;
  MV_HANDLE port = MV_Port_OpenTcp(nullptr, "127.0.0.1", portListener.Port(), 3000, 0);
  if (port == nullptr) return 1;
  std::thread portPeer = EchoPeer(portListener);
  const std::vector<double> portUs = Measure([&] {
    unsigned char reply[kSize];
    return MV_Port_Write(port, request, kSize, 1000) == static_cast<int>(kSize) &&
           MV_Port_Read(port, reply, kSize, 1000) == static_cast<int>(kSize);
  });
  MV_Port_Close(port);
  portPeer.join();

  loopback::TcpListener rawListener;
  const int raw = loopback::ConnectTcp(rawListener.Port());
  std::thread rawPeer = EchoPeer(rawListener);
  const std::vector<double> rawUs = Measure(
      [&] { return WriteAll(raw, request, kSize) && ReadUpTo(raw, kSize, 1000).size() == kSize; });
  close(raw);
  rawPeer.join();

  std::printf("%d round trips of %zu + %zu bytes on loopback\n", kRounds, kSize, kSize);
  Report("MV_Port_Write/MV_Port_Read", portUs);
  Report("raw socket write/read", rawUs);
  std::printf("port median / raw median = %.2f (goal <= 3)\n",
              bench::Percentile(portUs, 0.5) / bench::Percentile(rawUs, 0.5));
  return 0;
}
