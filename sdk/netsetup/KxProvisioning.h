#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

namespace morvane {

// Wireless provisioning, one run at a time for the whole process: the SSID
// and password travel as the lengths of zero-filled broadcasts on UDP port
// 10000 until the printer, having joined the network, sends back a random
// byte the run chose.
class KxProvisioning {
 public:
  static constexpr uint16_t kPort = 10000;
  // Copies of the random byte that prove the printer's answer.
  static constexpr int kMatchThreshold = 20;

  static KxProvisioning &Instance();

  // One run; a second call waits until the first has returned. True when
  // the printer answered within timeoutMs (whole seconds, rounded up);
  // false on a cancel, a time-out, null texts or a port that did not open.
  bool ConfigWireless(const char *ssid, const char *password, uint32_t timeoutMs);
  // Ends the run in progress; any thread, without waiting for it. A run
  // that starts later is not affected.
  void Cancel() { cancel_.store(true); }

  // The run's random byte: never 0, since the host hears its own
  // zero-filled broadcasts, whose bytes would otherwise count as the
  // printer's answer.
  uint8_t DrawRandomByte();

 private:
  KxProvisioning();

  // Whether the loops of the run must end.
  bool Ending(uint64_t deadlineMs) const;

  std::mutex run_;
  // The SDK's own, so that the host program's rand() sequence is left alone.
  std::mutex generatorMutex_;
  std::mt19937 generator_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
};

}  // namespace morvane
