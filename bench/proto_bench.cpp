// Update-protocol throughput against morvane-sim, run as its own process so
// that this process's CPU time is the host's alone.
//
//   proto_bench udp [MiB]   flash writes over UDP loopback, packet sizes 256
//                           and 1024, windows 1 and 16, beside a raw-socket
//                           request/acknowledge loop against the same device
//                           and that loop with a thread reading the replies
//   proto_bench pty [KiB]   a flash write over a pseudo-terminal that the
//                           simulator paces at 115200 baud, windows 1 and 16
//   proto_bench cli [MiB]   quorvel-cli writing a file over UDP loopback as a
//                           whole process, beside the raw loop as a process
//                           of its own, against the same simulator
//   proto_bench lossy [MiB] [whole-window KiB]
//                           a flash write with verify as quorvel-cli makes
//                           it, both retry policies, on a clean link and on
//                           one that drops 5 %, spoils 1 % and reorders 2 %
//                           of the replies; then quorvel-cli itself on both
//                           links. The whole-window policy's faulty runs
//                           take minutes: a smaller size for them is scaled.
//
// The simulator and quorvel-cli are taken from the folder of this program
// (build/bin).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "morvane.h"
#include "morvane_sim/simulator.h"
#include "platform/clock.h"
#include "proto/KxProtoEngines.h"
#include "proto/KxUpdatePacket.h"
#include "support/bytes.h"

extern char **environ;

using namespace morvane;
using testing_support::Pattern;

namespace {

constexpr uint16_t kFlashWrite = 0x002D;
constexpr int kRounds = 3;  // the median of three runs is reported
// Whole processes are more at the mercy of the machine's other work.
constexpr int kProcessRounds = 5;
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

// Runs a program to its end with its output discarded: its wall time, its
// CPU time and whether it exited with 0.
Sample MeasureProcess(const std::vector<std::string> &args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  Sample sample;
  const uint64_t start = NowMs();
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return sample;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return sample;
  sample.seconds = (NowMs() - start) / 1000.0;
  auto s = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
  sample.cpu = s(usage.ru_utime) + s(usage.ru_stime);
  sample.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return sample;
}

Sample Median(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const Sample &a, const Sample &b) { return a.seconds < b.seconds; });
  Sample m = samples[samples.size() / 2];
  for (const Sample &s : samples) m.ok = m.ok && s.ok;
  return m;
}

// A connected socket to the device that sends the image's packets a window
// at a time, as the SDK's write engine does.
class RawSender {
 public:
  RawSender(uint16_t port, const std::vector<uint8_t> &image, uint16_t packetSize)
      : fd_(socket(AF_INET, SOCK_DGRAM, 0)),
        image_(image),
        packetSize_(packetSize),
        packet_(kPacketHeaderSize + packetSize) {
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(port);
    device.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ok_ = connect(fd_, reinterpret_cast<sockaddr *>(&device), sizeof device) == 0;
  }
  ~RawSender() { close(fd_); }
  int Fd() const { return fd_; }
  bool Ok() const { return ok_; }
  bool Done() const { return offset_ >= image_.size(); }
  // The packets of the next window; how many went.
  uint32_t SendWindow(uint32_t window) {
    uint32_t sent = 0;
    for (; ok_ && sent < window && !Done(); ++sent) {
      const auto n = static_cast<uint16_t>(std::min<size_t>(packetSize_, image_.size() - offset_));
      const size_t size = BuildPacket(0xFF, kFlashWrite, static_cast<uint32_t>(offset_),
                                      image_.data() + offset_, n, packet_.data());
      ok_ = send(fd_, packet_.data(), size, 0) == static_cast<ssize_t>(size);
      offset_ += n;
    }
    return sent;
  }

 private:
  int fd_;
  bool ok_ = false;
  const std::vector<uint8_t> &image_;
  const uint16_t packetSize_;
  size_t offset_ = 0;
  std::vector<uint8_t> packet_;
};

// The least a host can do: send a window of packets on a connected socket,
// then read as many acknowledgements.
bool RawLoop(uint16_t port, const std::vector<uint8_t> &image, uint16_t packetSize,
             uint32_t window) {
  RawSender sender(port, image, packetSize);
  uint8_t ack[64];
  bool ok = sender.Ok();
  while (ok && !sender.Done()) {
    const uint32_t sent = sender.SendWindow(window);
    ok = sender.Ok();
    for (uint32_t i = 0; ok && i < sent; ++i) ok = recv(sender.Fd(), ack, sizeof ack, 0) >= 12;
  }
  return ok;
}

// The least a host can do when a receive thread reads the replies: the
// sender sleeps until that thread has counted the window's acknowledgements.
// What it loses against RawLoop is the cost of a hand-over between two
// threads per window, which the SDK avoids by reading its port in place of
// the receive thread while it waits.
bool ThreadedLoop(uint16_t port, const std::vector<uint8_t> &image, uint16_t packetSize,
                  uint32_t window) {
  RawSender sender(port, image, packetSize);
  std::mutex mutex;
  std::condition_variable counted;
  uint64_t acks = 0, awaited = 0;
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    uint8_t ack[64];
    while (!stop.load()) {
      if (recv(sender.Fd(), ack, sizeof ack, 0) < 12) continue;
      std::lock_guard<std::mutex> lock(mutex);
      if (++acks >= awaited) counted.notify_one();
    }
  });
  bool ok = sender.Ok();
  while (ok && !sender.Done()) {
    const uint32_t sent = sender.SendWindow(window);
    std::unique_lock<std::mutex> lock(mutex);
    awaited += sent;
    ok = sender.Ok() &&
         counted.wait_for(lock, std::chrono::seconds(1), [&] { return acks >= awaited; });
  }
  stop.store(true);
  // Ends the receive that waits in the system.
  shutdown(sender.Fd(), SHUT_RD);
  receiver.join();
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

int BenchUdp(const std::string &simPath, size_t mib) {
  SimProcess sim({simPath, "--udp=127.0.0.1:0", "--flash-size=" + std::to_string(mib) + "M"});
  const std::string where = sim.Where("udp");
  const size_t colon = where.rfind(':');
  if (colon == std::string::npos) {
    std::fprintf(stderr, "proto_bench: the simulator did not start (%s)\n", simPath.c_str());
    return 1;
  }
  const auto port = static_cast<uint16_t>(std::stoi(where.substr(colon + 1)));
  const std::vector<uint8_t> image = Pattern(mib << 20);
  std::printf("UDP loopback, %zu MiB flash write, median of %d runs\n", mib, kRounds);
  std::printf("goals: SDK throughput at least 80%% of the raw loop's, CPU at most 1.5 times\n");
  std::printf(
      "2-thread: a raw loop whose acknowledgements a second thread reads (what a\n"
      "          hand-over between threads costs), against the raw loop\n");
  std::printf("%6s %6s | %9s %8s | %9s %8s | %7s %7s | %10s %7s\n", "packet", "window", "raw MB/s",
              "raw CPU", "SDK MB/s", "SDK CPU", "thru %", "CPU x", "2-thread %", "CPU x");
  bool allOk = true;
  for (uint16_t packetSize : {256, 1024}) {
    for (uint32_t window : {1u, 16u}) {
      MV_HANDLE handle = MV_Proto_OpenUdp("0.0.0.0", 0, "127.0.0.1", port);
      MV_Proto_SetWorkEnabled(handle, 1);
      std::vector<Sample> raw, sdk, threaded;
      for (int round = 0; round < kRounds; ++round) {
        raw.push_back(Measure([&] { return RawLoop(port, image, packetSize, window); }));
        sdk.push_back(Measure([&] { return SdkWrite(handle, image, packetSize, window, 1000); }));
        threaded.push_back(Measure([&] { return ThreadedLoop(port, image, packetSize, window); }));
      }
      MV_Port_Close(handle);
      const Sample r = Median(raw), s = Median(sdk), t = Median(threaded);
      const double mb = image.size() / 1e6;
      std::printf("%6u %6u | %9.2f %8.3f | %9.2f %8.3f | %6.1f%% %7.2f | %9.1f%% %7.2f%s\n",
                  packetSize, window, mb / r.seconds, r.cpu, mb / s.seconds, s.cpu,
                  100.0 * r.seconds / s.seconds, s.cpu / r.cpu, 100.0 * r.seconds / t.seconds,
                  t.cpu / r.cpu, r.ok && s.ok && t.ok ? "" : "  (a run failed)");
      allOk = allOk && r.ok && s.ok && t.ok;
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
  const std::vector<uint8_t> image = Pattern(kib << 10);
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
      const auto lineMs = static_cast<uint32_t>(window * (kPacketHeaderSize + packetSize) * 1000.0 /
                                                kLineBytesPerSecond);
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

// The raw loop as a process of its own: "raw-loop PORT MIB PACKET WINDOW".
int RawLoopProcess(char **args) {
  const auto port = static_cast<uint16_t>(std::stoul(args[0]));
  const std::vector<uint8_t> image = Pattern(std::stoul(args[1]) << 20);
  const auto packetSize = static_cast<uint16_t>(std::stoul(args[2]));
  return RawLoop(port, image, packetSize, static_cast<uint32_t>(std::stoul(args[3]))) ? 0 : 1;
}

// Writes image to a new file made from the template in file (its name
// stays there); false, with a message and no file left, when it cannot.
bool StoreImage(const std::vector<uint8_t> &image, char *file) {
  const int fd = mkstemp(file);
  const bool stored =
      fd >= 0 && write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
  if (fd >= 0) close(fd);
  if (!stored) {
    std::fprintf(stderr, "proto_bench: cannot write the image to %s\n", file);
    if (fd >= 0) unlink(file);
  }
  return stored;
}

int BenchCli(const std::string &folder, const std::string &self, size_t mib) {
  SimProcess sim(
      {folder + "morvane-sim", "--udp=127.0.0.1:0", "--flash-size=" + std::to_string(mib) + "M"});
  const std::string where = sim.Where("udp");
  const size_t colon = where.rfind(':');
  if (colon == std::string::npos) {
    std::fprintf(stderr, "proto_bench: the simulator did not start (%smorvane-sim)\n",
                 folder.c_str());
    return 1;
  }
  const std::string port = where.substr(colon + 1);
  const std::vector<uint8_t> image = Pattern(mib << 20);
  char file[] = "/tmp/proto_bench_XXXXXX";
  if (!StoreImage(image, file)) return 1;
  std::printf(
      "quorvel-cli against the raw loop, each a whole process, UDP loopback,\n"
      "%zu MiB flash write, median of %d runs\n",
      mib, kProcessRounds);
  std::printf("goal: window 1 at most 1.5 times the raw loop's time and CPU\n");
  std::printf("%6s %6s | %8s %8s | %8s %8s | %7s %7s\n", "packet", "window", "raw s", "raw CPU",
              "cli s", "cli CPU", "time x", "CPU x");
  bool allOk = true;
  for (uint16_t packetSize : {256, 1024}) {
    for (uint32_t window : {1u, 16u}) {
      const std::string packet = std::to_string(packetSize), count = std::to_string(window);
      std::vector<Sample> raw, cli;
      for (int round = 0; round < kProcessRounds; ++round) {
        raw.push_back(MeasureProcess({self, "raw-loop", port, std::to_string(mib), packet, count}));
        cli.push_back(
            MeasureProcess({folder + "quorvel-cli", "-n", "127.0.0.1", "-P", port, "-w", count,
                            "--packet-size=" + packet, "write", std::string("0x0=") + file}));
      }
      const Sample r = Median(raw), c = Median(cli);
      std::printf("%6u %6u | %8.3f %8.3f | %8.3f %8.3f | %7.2f %7.2f%s\n", packetSize, window,
                  r.seconds, r.cpu, c.seconds, c.cpu, c.seconds / r.seconds, c.cpu / r.cpu,
                  r.ok && c.ok ? "" : "  (a run failed)");
      allOk = allOk && r.ok && c.ok;
    }
  }
  unlink(file);
  return allOk ? 0 : 1;
}

// The tool's write with verify through the exports: a window per call,
// packets of 256 bytes, quorvel-cli's send time-out and retry count; then
// the flash read back a window per call. True when every call succeeded and
// both the device's flash and the read-back are the image, byte for byte.
bool WriteAndVerify(MV_HANDLE handle, const mvsim::Simulator &sim,
                    const std::vector<uint8_t> &image, uint32_t window, uint32_t receiveTimeout) {
  constexpr uint16_t kPacket = 256;
  constexpr uint32_t kSendTimeout = 60000, kRetries = 20;
  const auto size = static_cast<uint32_t>(image.size());
  const uint32_t step = window * kPacket;
  for (uint32_t done = 0; done < size; done += step) {
    const uint32_t n = std::min(step, size - done);
    if (!MV_Proto_SendDataWithRetry(handle, 0xFF, kFlashWrite, done, n, image.data() + done,
                                    kPacket, kSendTimeout, receiveTimeout, kRetries))
      return false;
  }
  std::vector<uint8_t> read(size);
  for (uint32_t done = 0; done < size; done += step) {
    const uint32_t n = std::min(step, size - done);
    unsigned int received = 0;
    if (!MV_Proto_RecvDataWithRetry(handle, 0xFF, kCmdReadFlash, done, kSendTimeout, receiveTimeout,
                                    n, read.data() + done, &received, kRetries) ||
        received != n)
      return false;
  }
  return read == image && sim.flash(0, size) == image;
}

// One write with verify against a fresh in-process simulator, so that its
// flash can be compared and every run meets the same faults.
Sample LossyRun(const mvsim::FaultConfig &faults, int policy, const std::vector<uint8_t> &image,
                uint32_t window, uint32_t receiveTimeout) {
  mvsim::SimConfig config;
  config.udp.enabled = true;
  config.udp.port = 0;
  config.faults = faults;
  config.device.flash_size = std::max<size_t>(image.size(), 1u << 20);
  mvsim::Simulator sim(config);
  std::string error;
  if (!sim.start(&error)) {
    std::fprintf(stderr, "proto_bench: the simulator did not start (%s)\n", error.c_str());
    return {};
  }
  MV_HANDLE handle = MV_Proto_OpenUdp("0.0.0.0", 0, "127.0.0.1", sim.udp_port());
  MV_Proto_SetWorkEnabled(handle, 1);
  MV_Proto_SetRetryPolicy(handle, policy);
  const Sample sample =
      Measure([&] { return WriteAndVerify(handle, sim, image, window, receiveTimeout); });
  MV_Port_Close(handle);
  sim.stop();
  return sample;
}

int BenchLossy(const std::string &folder, size_t mib, size_t wholeWindowKib) {
  mvsim::FaultConfig faults;
  faults.drop = 0.05;
  faults.corrupt = 0.01;
  faults.reorder = 0.02;
  const std::vector<uint8_t> image = Pattern(mib << 20);
  const std::vector<uint8_t> wholeWindowImage = Pattern(wholeWindowKib << 10);
  const double scale = static_cast<double>(image.size()) / wholeWindowImage.size();
  std::printf(
      "%zu MiB flash write with verify over UDP loopback, as quorvel-cli makes it\n"
      "(packets of 256 bytes, 20 retries), flash and read-back compared byte for byte;\n"
      "faults: 5 %% of replies dropped, 1 %% spoiled, 2 %% reordered;\n"
      "clean: median of %d runs, the policies taking turns\n",
      mib, kProcessRounds);
  std::printf("goal: selective on the faulty link within 10 s at window 16, 20 s at window 1\n");
  if (wholeWindowKib != (mib << 10))
    std::printf("whole-window on the faulty link: %zu KiB measured, times scaled by %.1f\n",
                wholeWindowKib, scale);
  std::printf("%-13s %6s %8s | %8s %8s | %8s %8s | %s\n", "policy", "window", "recv ms", "clean s",
              "CPU s", "faults s", "CPU s", "byte-exact");
  bool allOk = true;
  struct Setting {
    uint32_t window, receiveTimeout, goalSeconds;
  };
  for (const Setting &setting : {Setting{16, 300, 10}, Setting{1, 100, 20}}) {
    // The policies take turns on the clean link, so that the machine's other
    // work falls on both alike.
    std::vector<Sample> clean[2];  // by policy, whose values are 0 and 1
    for (int round = 0; round < kProcessRounds; ++round)
      for (int policy : {MV_PROTO_RETRY_WHOLE_WINDOW, MV_PROTO_RETRY_SELECTIVE})
        clean[policy].push_back(
            LossyRun({}, policy, image, setting.window, setting.receiveTimeout));
    for (int policy : {MV_PROTO_RETRY_WHOLE_WINDOW, MV_PROTO_RETRY_SELECTIVE}) {
      const bool selective = policy == MV_PROTO_RETRY_SELECTIVE;
      const Sample c = Median(clean[policy]);
      Sample f = LossyRun(faults, policy, selective ? image : wholeWindowImage, setting.window,
                          setting.receiveTimeout);
      if (!selective) {
        f.seconds *= scale;
        f.cpu *= scale;
      }
      const bool late = selective && f.seconds > setting.goalSeconds;
      std::printf("%-13s %6u %8u | %8.3f %8.3f | %8.2f %8.3f | %s%s\n",
                  selective ? "selective" : "whole-window", setting.window, setting.receiveTimeout,
                  c.seconds, c.cpu, f.seconds, f.cpu, c.ok && f.ok ? "yes" : "NO",
                  late ? "  (over the goal)" : "");
      allOk = allOk && c.ok && f.ok && !late;
    }
  }

  // quorvel-cli as a whole process: its worker chooses the selective policy.
  char file[] = "/tmp/proto_bench_XXXXXX";
  if (!StoreImage(image, file)) return 1;
  std::printf("\nquorvel-cli write --verify, a whole process against morvane-sim\n");
  std::printf("%6s %8s | %8s | %8s | %s\n", "window", "recv ms", "clean s", "faults s", "verified");
  for (const Setting &setting : {Setting{16, 300, 10}, Setting{1, 100, 20}}) {
    Sample runs[2];
    for (int faulty = 0; faulty < 2; ++faulty) {
      std::vector<std::string> simArgs = {
          folder + "morvane-sim", "--udp=127.0.0.1:0",
          "--flash-size=" + std::to_string(std::max<size_t>(mib, 1)) + "M"};
      if (faulty != 0)
        for (const char *fault : {"--drop=0.05", "--corrupt=0.01", "--reorder=0.02"})
          simArgs.push_back(fault);
      SimProcess sim(simArgs);
      const std::string where = sim.Where("udp");
      const std::string port = where.substr(where.rfind(':') + 1);
      runs[faulty] = MeasureProcess({folder + "quorvel-cli", "-n", "127.0.0.1", "-P", port, "-w",
                                     std::to_string(setting.window),
                                     "--recv-timeout=" + std::to_string(setting.receiveTimeout),
                                     "write", std::string("0x0=") + file, "--verify"});
    }
    const bool late = runs[1].seconds > setting.goalSeconds;
    std::printf("%6u %8u | %8.3f | %8.2f | %s%s\n", setting.window, setting.receiveTimeout,
                runs[0].seconds, runs[1].seconds, runs[0].ok && runs[1].ok ? "yes" : "NO",
                late ? "  (over the goal)" : "");
    allOk = allOk && runs[0].ok && runs[1].ok && !late;
  }
  unlink(file);
  return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "udp";
  const std::string self = argv[0];
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  const std::string simPath = folder + "morvane-sim";
  if (mode == "udp") return BenchUdp(simPath, argc > 2 ? std::stoul(argv[2]) : 8);
  if (mode == "pty") return BenchPty(simPath, argc > 2 ? std::stoul(argv[2]) : 1024);
  if (mode == "cli") return BenchCli(folder, self, argc > 2 ? std::stoul(argv[2]) : 8);
  if (mode == "lossy") {
    const size_t mib = argc > 2 ? std::stoul(argv[2]) : 1;
    return BenchLossy(folder, mib, argc > 3 ? std::stoul(argv[3]) : mib << 10);
  }
  if (mode == "raw-loop" && argc == 6) return RawLoopProcess(argv + 2);
  std::fprintf(stderr,
               "usage: proto_bench udp [MiB] | pty [KiB] | cli [MiB] | lossy [MiB] [whole-window "
               "KiB]\n");
  return 2;
}
