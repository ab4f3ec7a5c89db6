// Update-protocol throughput against morvane-sim, run as its own process so
// that this process's CPU time is the host's alone.
//
//   proto_bench udp [MiB]   flash writes over UDP loopback, packet sizes 256
//                           and 1024, windows 1 and 16, beside a raw-socket
//                           request/acknowledge loop against the same device
//   proto_bench pty [KiB]   a flash write over a pseudo-terminal that the
//                           simulator paces at 115200 baud, windows 1 and 16
//
// The simulator is taken from the folder of this program (build/bin).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/KxHandleRegistry.h"
#include "io/KxSdkHandle.h"
#include "morvane.h"
#include "platform/clock.h"
#include "proto/KxProtoEngines.h"
#include "proto/KxUpdatePacket.h"

extern char **environ;

using namespace morvane;

namespace {

constexpr uint16_t kFlashWrite = 0x002D;
constexpr int kRounds = 3;  // the median of three runs is reported
// 10 bit times per byte at 115200 bit/s.
constexpr double kLineBytesPerSecond = 11520.0;

// morvane-sim as a child process; its first output line says where it
// listens.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string> &args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char c;
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') line_ += c;
    close(out[0]);
  }
  ~SimProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // The word after `kind` in the listening line ("udp 127.0.0.1:5100").
  std::string Where(const char *kind) const {
    const size_t at = line_.find(std::string(" ") + kind + " ");
    if (at == std::string::npos) return {};
    const size_t start = at + std::strlen(kind) + 2;
    return line_.substr(start, line_.find(' ', start) - start);
  }

 private:
  pid_t pid_ = -1;
  std::string line_;
};

struct Sample {
  double seconds = 0;
  double cpu = 0;
  bool ok = false;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

Sample Measure(const std::function<bool()> &run) {
  Sample sample;
  const double cpu = CpuSeconds();
  const uint64_t start = NowMs();
  sample.ok = run();
  sample.seconds = (NowMs() - start) / 1000.0;
  sample.cpu = CpuSeconds() - cpu;
  return sample;
}

Sample Median(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const Sample &a, const Sample &b) { return a.seconds < b.seconds; });
  Sample m = samples[samples.size() / 2];
  for (const Sample &s : samples) m.ok = m.ok && s.ok;
  return m;
}

// The least a host can do: send a window of packets on a connected socket,
// then read as many acknowledgements.
bool RawLoop(uint16_t port, const std::vector<uint8_t> &image, uint16_t packetSize,
             uint32_t window) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in device{};
  device.sin_family = AF_INET;
  device.sin_port = htons(port);
  device.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  bool ok = connect(fd, reinterpret_cast<sockaddr *>(&device), sizeof device) == 0;
  std::vector<uint8_t> packet(kPacketHeaderSize + packetSize);
  uint8_t ack[64];
  for (size_t offset = 0; ok && offset < image.size();) {
    uint32_t sent = 0;
    for (; sent < window && offset < image.size(); ++sent) {
      const auto n = static_cast<uint16_t>(std::min<size_t>(packetSize, image.size() - offset));
      const size_t size = BuildPacket(0xFF, kFlashWrite, static_cast<uint32_t>(offset),
                                      image.data() + offset, n, packet.data());
      ok = ok && send(fd, packet.data(), size, 0) == static_cast<ssize_t>(size);
      offset += n;
    }
    for (uint32_t i = 0; ok && i < sent; ++i) ok = recv(fd, ack, sizeof ack, 0) >= 12;
  }
  close(fd);
  return ok;
}

bool SdkWrite(MV_HANDLE handle, const std::vector<uint8_t> &image, uint16_t packetSize,
              uint32_t window, uint32_t receiveTimeout) {
  KxHandleRef ref(handle);
  if (!ref) return false;
  KxProtoEngines engines(*ref->Port(), ref->proto);
  return engines.Write(0xFF, kFlashWrite, 0, image.data(), static_cast<uint32_t>(image.size()),
                       packetSize, window, {1000, receiveTimeout, 6}, {});
}

std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  return image;
}

int BenchUdp(const std::string &simPath, size_t mib) {
  SimProcess sim({simPath, "--udp=127.0.0.1:0", "--flash-size=" + std::to_string(mib) + "M"});
  const std::string where = sim.Where("udp");
  const size_t colon = where.rfind(':');
  if (colon == std::string::npos) {
    std::fprintf(stderr, "proto_bench: the simulator did not start (%s)\n", simPath.c_str());
    return 1;
  }
  const auto port = static_cast<uint16_t>(std::stoi(where.substr(colon + 1)));
  const std::vector<uint8_t> image = Image(mib << 20);
  std::printf("UDP loopback, %zu MiB flash write, median of %d runs\n", mib, kRounds);
  std::printf("%6s %6s | %9s %8s | %9s %8s | %7s %7s\n", "packet", "window", "raw MB/s",
              "raw CPU", "SDK MB/s", "SDK CPU", "thru %", "CPU x");
  bool allOk = true;
  for (uint16_t packetSize : {256, 1024}) {
    for (uint32_t window : {1u, 16u}) {
      MV_HANDLE handle = MV_Proto_OpenUdp("0.0.0.0", 0, "127.0.0.1", port);
      MV_Proto_SetWorkEnabled(handle, 1);
      std::vector<Sample> raw, sdk;
      for (int round = 0; round < kRounds; ++round) {
        raw.push_back(Measure([&] { return RawLoop(port, image, packetSize, window); }));
        sdk.push_back(Measure([&] { return SdkWrite(handle, image, packetSize, window, 1000); }));
      }
      MV_Port_Close(handle);
      const Sample r = Median(raw), s = Median(sdk);
      const double mb = image.size() / 1e6;
      std::printf("%6u %6u | %9.2f %8.3f | %9.2f %8.3f | %6.1f%% %7.2f%s\n", packetSize, window,
                  mb / r.seconds, r.cpu, mb / s.seconds, s.cpu, 100.0 * r.seconds / s.seconds,
                  s.cpu / r.cpu, r.ok && s.ok ? "" : "  (a run failed)");
      allOk = allOk && r.ok && s.ok;
    }
  }
  return allOk ? 0 : 1;
}

int BenchPty(const std::string &simPath, size_t kib) {
  SimProcess sim({simPath, "--pty", "--baud=115200", "--line-rate", "--flash-size=8M"});
  const std::string path = sim.Where("pty");
  if (path.empty()) {
    std::fprintf(stderr, "proto_bench: the simulator did not start (%s)\n", simPath.c_str());
    return 1;
  }
  const std::vector<uint8_t> image = Image(kib << 10);
  std::printf("pseudo-terminal paced at 115200 baud (%.0f bytes/s), %zu KiB flash write\n",
              kLineBytesPerSecond, kib);
  std::printf("receive time-out 1000 ms plus the line time of one window\n");
  std::printf("%6s %6s | %9s %10s | %7s\n", "packet", "window", "seconds", "payload/s", "of line");
  bool allOk = true;
  for (uint16_t packetSize : {256, 1024}) {
    for (uint32_t window : {1u, 16u}) {
      MV_HANDLE handle = MV_Proto_OpenCom(path.c_str(), 115200, 8, 0, 0);
      if (handle == nullptr) {
        std::fprintf(stderr, "proto_bench: cannot open %s\n", path.c_str());
        return 1;
      }
      MV_Proto_SetWorkEnabled(handle, 1);
      // The last acknowledgement of a window comes a window's line time
      // after the first packet went out; a shorter time-out sends every
      // window twice.
      const auto lineMs = static_cast<uint32_t>(window * (kPacketHeaderSize + packetSize) *
                                                1000.0 / kLineBytesPerSecond);
      const Sample s =
          Measure([&] { return SdkWrite(handle, image, packetSize, window, 1000 + lineMs); });
      MV_Port_Close(handle);
      const double rate = image.size() / s.seconds;
      std::printf("%6u %6u | %9.1f %10.0f | %6.1f%%%s\n", packetSize, window, s.seconds, rate,
                  100.0 * rate / kLineBytesPerSecond, s.ok ? "" : "  (failed)");
      allOk = allOk && s.ok;
    }
  }
  return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "udp";
  std::string self = argv[0];
  const std::string simPath = self.substr(0, self.rfind('/') + 1) + "morvane-sim";
  if (mode == "udp") return BenchUdp(simPath, argc > 2 ? std::stoul(argv[2]) : 8);
  if (mode == "pty") return BenchPty(simPath, argc > 2 ? std::stoul(argv[2]) : 1024);
  std::fprintf(stderr, "usage: proto_bench udp [MiB] | pty [KiB]\n");
  return 2;
}
