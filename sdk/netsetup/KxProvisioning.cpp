/*
 * Runs wireless provisioning. The credentials become a sequence of datagram lengths, which are
 * broadcast as zero-filled datagrams in a loop. Meanwhile a receive thread counts the run's random
 * byte in whatever arrives. The shared cancel_ and done_ flags let Cancel, the receive thread and
 * the sending loop end one another, and run_ allows only one run at a time across the process.
 */
#include "netsetup/KxProvisioning.h"

#include <algorithm>
#include <string>
#include <vector>

#include "netsetup/KxAirkissSequence.h"
#include "netsetup/KxIOUdpBroadcastHandler.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

constexpr uint32_t kSocketTimeoutMs = 1000;
// The printer's answer is small; larger datagrams are not its.
constexpr int32_t kReceiveBuffer = 256;
// Between datagrams, so that a printer listening to the air can follow.
constexpr uint32_t kGapMs = 5;

}  // namespace

KxProvisioning &KxProvisioning::Instance() {
  // Built on first use; the language makes this initialisation happen once, even with concurrent
  // callers.
  static KxProvisioning instance;
  return instance;
}

// Seeded once, from the system's random device.
KxProvisioning::KxProvisioning() : generator_(std::random_device()()) {}

uint8_t KxProvisioning::DrawRandomByte() {
  // The generator is shared and DrawRandomByte is public, so calls made outside a run are
  // serialised too.
  std::lock_guard<std::mutex> lock(generatorMutex_);
  return static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(generator_));
}

bool KxProvisioning::Ending(uint64_t deadlineMs) const {
  return cancel_.load() || done_.load() || NowMs() >= deadlineMs;
}

bool KxProvisioning::ConfigWireless(const char *ssid, const char *password, uint32_t timeoutMs) {
  std::lock_guard<std::mutex> lock(run_);
  // Reset only after taking the lock, so a cancel set before this run held the lock is cleared
  // here.
  cancel_.store(false);
  done_.store(false);
  const uint8_t randomByte = DrawRandomByte();
  if (ssid == nullptr || password == nullptr)
    return Refuse("%s is NULL", ssid == nullptr ? "SSID" : "password");
  const std::vector<uint16_t> lengths = AirkissLengths(ssid, password, randomByte);

  int matches = 0;  // the receive thread's alone; outlives it
  KxIOUdpBroadcastHandler handler;
  if (!handler.Open("0.0.0.0", kPort, "255.255.255.255", kPort, kSocketTimeoutMs, kSocketTimeoutMs))
    return Refuse("cannot open the broadcast socket on UDP port %u", kPort);
  handler.StartReceiving(kReceiveBuffer, [&](const uint8_t *bytes, int32_t count, uint32_t) {
    if (cancel_.load()) return false;
    // Counts add up across datagrams: 20 copies in one datagram, or 5 in each of four, are both
    // enough.
    matches += static_cast<int>(std::count(bytes, bytes + count, randomByte));
    if (matches < kMatchThreshold) return true;
    done_.store(true);
    return false;
  });

  // Sized to the longest length, so every Send reads within the buffer.
  const std::vector<uint8_t> zeros(*std::max_element(lengths.begin(), lengths.end()), 0);
  const uint64_t deadline = WholeSecondsDeadline(timeoutMs);
  while (handler.IsOpened() && !Ending(deadline)) {
    for (size_t i = 0; i < lengths.size() && !Ending(deadline);) {
      // A datagram that did not go out whole is sent again.
      if (handler.Send(zeros.data(), lengths[i], kSocketTimeoutMs)) ++i;
      SleepMs(kGapMs);
    }
  }
  handler.Close();
  // done_ takes precedence over a cancel or time-out that arrived at the same moment.
  return done_.load() ||
         Refuse(cancel_.load() ? "cancelled" : "no printer answered within %u ms", timeoutMs);
}

}  // namespace morvane
