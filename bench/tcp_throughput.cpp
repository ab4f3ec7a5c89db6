// Receive throughput of a TCP port: the peer sends 64 MiB as fast as it can
// and the caller drains with MV_Port_Read; beside raw socket reads of the
// same stream in the same run. The receive thread hands every byte to
// OnPortReceived, which is timed too; the 16 KB receive queue behind
// MV_Port_Read drops what does not fit while the caller is not reading, so
// the bytes that reached the caller are shown.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "morvane.h"
#include "support/bytes.h"
#include "support/descriptor_io.h"
#include "support/loopback.h"

using namespace morvane;
using testing_support::Pattern;
using testing_support::WriteAll;

namespace {

constexpr size_t kTotal = 64u << 20;
constexpr size_t kBlock = 64u << 10;
// Room for all the receive queue can hold. A read returns once it has this
// many bytes; the last one, short, waits out its time-out (20 ms) at the end
// of the stream.
constexpr int kPortRead = 16384;

std::atomic<size_t> seenByEvent{0};
std::atomic<double> eventUs{0};
bench::Clock::time_point eventStart;

void OnReceived(MV_HANDLE, const unsigned char *, int count, void *) {
  seenByEvent += static_cast<size_t>(count);
  eventUs = bench::MicrosecondsSince(eventStart);
}

// Sends kTotal bytes to the accepted connection, then closes it.
std::thread Sender(loopback::TcpListener &listener, std::atomic<bool> *done) {
  const int fd = listener.Accept();
  return std::thread([fd, done] {
    const std::vector<uint8_t> block = Pattern(kBlock);
    for (size_t sent = 0; sent < kTotal; sent += kBlock)
      if (!WriteAll(fd, block.data(), block.size())) break;
    done->store(true);
    close(fd);
  });
}

void Report(const char *name, size_t bytes, double us) {
  std::printf("%-20s %9zu of %zu bytes (%5.1f %%) in %7.1f ms = %8.1f MiB/s\n", name, bytes, kTotal,
              100.0 * bytes / kTotal, us / 1000, bytes / (us / 1e6) / (1 << 20));
}

}  // namespace

int main() {
  std::vector<unsigned char> buffer(kBlock);

  loopback::TcpListener portListener;
  MV_HANDLE port = MV_Port_OpenTcp(nullptr, "127.0.0.1", portListener.Port(), 3000, 0);
  if (port == nullptr) return 1;
  std::atomic<bool> portSent{false};
  MV_Port_AddOnPortReceivedEvent(&OnReceived, nullptr);
  auto start = bench::Clock::now();
  eventStart = start;
  std::thread portPeer = Sender(portListener, &portSent);
  size_t portBytes = 0;
  double portUs = 0;
  for (;;) {
    const int n = MV_Port_Read(port, buffer.data(), kPortRead, 20);
    if (n > 0) {
      portBytes += static_cast<size_t>(n);
      portUs = bench::MicrosecondsSince(start);
    }
    if (portBytes >= kTotal || (n <= 0 && portSent.load())) break;
  }
  portPeer.join();
  MV_Port_Close(port);
  MV_Port_RemoveOnPortReceivedEvent(&OnReceived);

  loopback::TcpListener rawListener;
  const int raw = loopback::ConnectTcp(rawListener.Port());
  std::atomic<bool> rawSent{false};
  start = bench::Clock::now();
  std::thread rawPeer = Sender(rawListener, &rawSent);
  size_t rawBytes = 0;
  for (;;) {
    const ssize_t n = read(raw, buffer.data(), buffer.size());
    if (n <= 0) break;
    rawBytes += static_cast<size_t>(n);
  }
  const double rawUs = bench::MicrosecondsSince(start);
  rawPeer.join();
  close(raw);

  Report("OnPortReceived", seenByEvent.load(), eventUs.load());
  Report("MV_Port_Read", portBytes, portUs);
  Report("raw socket read", rawBytes, rawUs);
  return 0;
}
