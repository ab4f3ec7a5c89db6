// CPU used by an open TCP port whose printer sends nothing, over 10 s.
// Goal: at most 0.5 % of one core.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "morvane.h"
#include "support/loopback.h"

namespace {

// Sums user and system CPU time of the whole process from getrusage(RUSAGE_SELF), so time spent by
// every thread counts, including any the port runs. Microseconds are scaled by 1e6, e.g. 2 s and
// 250000 us give 2.25.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main() {
  morvane::loopback::TcpListener listener;
  // The port connects before Accept is called, so Accept has a pending connection to take; the
  // accepted descriptor plays a printer that never writes.
  MV_HANDLE port = MV_Port_OpenTcp(nullptr, "127.0.0.1", listener.Port(), 3000, 0);
  const int printer = listener.Accept();
  if (port == nullptr || printer < 0) {
    std::fprintf(stderr, "could not open the port\n");
    return 1;
  }
  constexpr double kSeconds = 10.0;
  // The main thread only sleeps between the two readings, so the CPU difference is mostly what the
  // idle port itself costs.
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  // Dividing CPU time by measured wall time gives the share of one core, e.g. 0.02 s CPU over 10.0
  // s wall is 0.2 %.
  const double cpu = CpuSeconds() - cpuBefore;
  std::printf("idle TCP port: %.3f ms CPU over %.1f s = %.4f %% of one core (goal <= 0.5 %%)\n",
              cpu * 1000, wall.count(), 100.0 * cpu / wall.count());
  close(printer);
  MV_Port_Close(port);
  return 0;
}
