#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "io/KxIO.h"
#include "morvane.h"
#include "proto/KxProtoState.h"
#include "proto/KxUpdatePacket.h"

namespace morvane {

struct KxExchangeTiming {
  uint32_t sendTimeout;
  uint32_t receiveTimeout;
  uint32_t retryCount;  // attempts; 0 makes none
};

// What a long transfer reports to and is cancelled by; all may be null.
struct KxTransferControl {
  const int *cancel = nullptr;  // non-zero cancels, looked at between windows
  MV_ProgressCallback progress = nullptr;
  void *context = nullptr;
};

// The exchanges every update operation is built on, run on the caller's
// thread over one handle's port and update-protocol state. Each ends with
// failure as soon as the port closes or work is disabled.
class KxProtoEngines {
 public:
  // Bytes of flash one read request asks for.
  static constexpr uint32_t kReadRequestBytes = 256;
  // Pause after a failed attempt, so a device that is busy can settle.
  static constexpr uint32_t kRetryPauseMs = 100;

  KxProtoEngines(KxIO &port, KxProtoState &state) : port_(port), state_(state) {}

  bool CanWork() const { return state_.CanWork(port_); }
  // True when every byte of the packet was written within the time-out.
  bool SendPacket(uint8_t head, uint16_t command, uint32_t parameter, const uint8_t *data,
                  uint16_t length, uint32_t sendTimeout);

  // One request; the reply with its command and parameter goes to reply.
  bool Exchange(uint8_t head, uint16_t command, uint32_t parameter, const uint8_t *data,
                uint16_t length, const KxExchangeTiming &timing, KxReceivedPacket *reply);
  // Sends length bytes in packets of packetSize (parameter base + offset)
  // back to back, then takes every acknowledgement in sending order.
  bool SendWindow(uint8_t head, uint16_t command, uint32_t base, const uint8_t *data,
                  uint32_t length, uint16_t packetSize, const KxExchangeTiming &timing,
                  std::vector<KxReceivedPacket> *acks);
  // Requests length bytes, one request per kReadRequestBytes (parameter
  // base + offset), back to back; the replies in request order.
  bool ReceiveWindow(uint8_t head, uint16_t command, uint32_t base, uint32_t length,
                     const KxExchangeTiming &timing, std::vector<KxReceivedPacket> *replies);

  // Reads total bytes in windows of packetsPerWindow requests. The data of
  // every reply in order; fewer than total bytes when it stopped early.
  KxReceivedPacket Read(uint8_t head, uint16_t command, uint32_t base, uint32_t total,
                        uint32_t packetsPerWindow, const KxExchangeTiming &timing,
                        const KxTransferControl &control);
  // Writes total bytes in windows of packetsPerWindow packets of packetSize.
  bool Write(uint8_t head, uint16_t command, uint32_t base, const uint8_t *data, uint32_t total,
             uint16_t packetSize, uint32_t packetsPerWindow, const KxExchangeTiming &timing,
             const KxTransferControl &control);

 private:
  // Clears the received packets once, then runs attempts (bool()) until
  // one succeeds, pausing after each failed one.
  template <typename Attempt>
  bool WithRetry(const KxExchangeTiming &timing, Attempt attempt);
  // Packets of at most step bytes from data (requests without data when
  // data is null), then their replies in sending order.
  bool WindowAttempt(uint8_t head, uint16_t command, uint32_t base, const uint8_t *data,
                     uint32_t length, uint32_t step, const KxExchangeTiming &timing,
                     std::vector<KxReceivedPacket> *replies);
  // The selective policy's run of count packets: packet i has parameter
  // base + i * step and the i-th step bytes of data (none when data is
  // null). Sends them all, then sends again only those whose reply is
  // missing after the handle's resend time, until every reply is in
  // (replies in packet order) or the whole-window policy's bound on
  // retryCount attempts has passed.
  bool ResendMissing(uint8_t head, uint16_t command, uint32_t base, const uint8_t *data,
                     uint32_t length, uint32_t step, uint32_t count, const KxExchangeTiming &timing,
                     std::vector<KxReceivedPacket> *replies);
  bool Selective() const { return state_.RetryPolicy() == MV_PROTO_RETRY_SELECTIVE; }
  // The loop of Read and Write: reports progress under tag, stops on
  // cancel, and runs advance(done) until total bytes are done; advance
  // returns the bytes it moved, 0 to stop. The bytes done.
  uint64_t Transfer(const char *tag, uint32_t total, const KxTransferControl &control,
                    const std::function<uint64_t(uint64_t done)> &advance);

  KxIO &port_;
  KxProtoState &state_;
  // Kept between packets and windows so that their storage is reused.
  std::vector<uint8_t> packet_;
  std::deque<uint32_t> pending_;  // parameters whose replies are awaited
  // The selective policy's record of each packet of a run.
  struct Sending {
    uint64_t at = 0;       // NowMs() of the last sending
    uint32_t resends = 0;  // sendings after the first
    bool answered = false;
  };
  std::vector<Sending> sendings_;
};

}  // namespace morvane
