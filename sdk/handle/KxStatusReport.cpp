/*
 * Implements status-report mode's open handshake and connection-age check. RunOpenHandshake draws
 * fresh challenge bytes from a process-wide locked generator, writes clear, device-query and
 * challenge packets, and waits for the status state to see the expected answer, retrying up to the
 * configured attempts. ConnectionValidityLeftMs measures the time since the last basic status
 * packet against the transport's window.
 */
#include "handle/KxStatusReport.h"

#include <limits>

#include "handle/KxSdkHandle.h"
#include "platform/clock.h"
#include "printer/KxStatusCommands.h"
#include "proto/KxUpdatePacket.h"

namespace morvane {

namespace {

constexpr uint32_t kHandshakeWriteTimeoutMs = 10000;
constexpr char kDeviceQuery[] = "DEVICE??";
constexpr uint16_t kDeviceQueryLength = sizeof kDeviceQuery - 1;

// The challenge names the kind of port it travels on.
uint8_t PortGroup(int32_t kind) {
  switch (kind) {
    case kPortCom: return 3;
    case kPortTcp: return 2;
    case kPortUsb: return 1;
    default: return 0;
  }
}

}  // namespace

KxChallengeSource::KxChallengeSource() {
  std::random_device entropy;
  std::seed_seq seed{entropy(), entropy(), entropy(), entropy(),
                     entropy(), entropy(), entropy(), entropy()};
  generator_.seed(seed);
}

void KxChallengeSource::Draw(uint8_t out[4]) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t bits = generator_();
  // Takes the low four bytes of one 64-bit draw, least significant first.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

KxChallengeSource &KxChallengeSource::Process() {
  static KxChallengeSource *source = new KxChallengeSource();
  return *source;
}

bool RunOpenHandshake(KxSdkHandle &h) {
  KxIO &port = *h.Port();
  const KxStatusReportSettings &settings = h.statusReportSettings;
  uint8_t r[kChallengeBytes];
  KxChallengeSource::Process().Draw(r);
  uint8_t challenge[kChallengeSize];
  BuildChallenge(r, PortGroup(h.Kind()), challenge);
  uint8_t deviceQuery[kPacketHeaderSize + kDeviceQueryLength];
  BuildPacket(kDefaultHead, kCmdCommunicationTest, 0,
              reinterpret_cast<const uint8_t *>(kDeviceQuery), kDeviceQueryLength, deviceQuery);
  for (int32_t attempt = 0; attempt < settings.handshakeAttempts; ++attempt) {
    // The writes' results do not matter: only the answer decides.
    for (int i = 0; i < 2; ++i)
      port.Write(kClearBufferCommand, sizeof kClearBufferCommand, kHandshakeWriteTimeoutMs);
    port.Write(deviceQuery, sizeof deviceQuery, kHandshakeWriteTimeoutMs);
    // The expected answer is set before the challenge goes out, so a quick reply is not missed.
    h.status.SetExpectedAnswer(DeviceCheckAnswer(r));
    port.Write(challenge, kChallengeSize, kHandshakeWriteTimeoutMs);
    if (h.status.AwaitAnswer(port, settings.minimumStatusLevel, NowMs() + settings.handshakeWaitMs))
      return true;
    // A closed port ends the retries early instead of spending the remaining attempts.
    if (!port.IsUsable()) return false;
  }
  return false;
}

int64_t ConnectionValidityLeftMs(const KxSdkHandle &h) {
  if (!h.Port()->IsOpened()) return 0;
  if (h.statusReport == 0) return std::numeric_limits<int64_t>::max();
  const KxStatusReportSettings &settings = h.statusReportSettings;
  const int64_t window =
      h.Kind() == kPortTcp ? settings.tcpValidityWindowMs : settings.validityWindowMs;
  // Example: TCP window 10000 ms, last basic status 4000 ms ago, leaves 6000 ms; a status time in
  // the future gives more than the window.
  return window - (h.status.Now() - h.status.Snapshot().basicStatusTime);
}

}  // namespace morvane
