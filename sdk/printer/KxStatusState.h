#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "io/KxIOBase.h"
#include "platform/clock.h"

namespace morvane {

// Milliseconds since 1970-01-01 00:00 UTC.
using KxWallClock = int64_t (*)();

// Everything the printer has reported, as one copy. Every field is 0 until
// the packet type that fills it arrives.
struct KxStatusSnapshot {
  uint32_t expectedAnswer = 0;     // the open handshake's; 16 bits used
  uint32_t receivedAnswer = 0;     // type 1: d1 d2
  uint8_t r1 = 0, r2 = 0, r3 = 0;  // type 1: resolution d4, d5, d3
  uint64_t errorStatus = 0;        // type 0: bits 0-7; type 6: bits 8-23
  uint64_t infoStatus = 0;         // type 0: bits 0-7
  uint16_t statusLevel = 0;        // type 0: d4 d5
  int64_t basicStatusTime = 0;     // types 0 and 6
  int8_t a1 = 0, a2 = 0;           // type 4: label position adjustment d2, d1
  int64_t labelAdjustmentTime = 0;
  uint32_t receivedCounter = 0;  // type 3, big-endian
  int64_t receivedCounterTime = 0;
  uint32_t printedCounter = 0;  // type 2, little-endian
  int64_t printedCounterTime = 0;
};

// The printer event a packet calls for, with the values it carries.
struct KxStatusNotice {
  enum Kind { kNone, kStatus, kPrinted, kReceived } kind = kNone;
  uint64_t errorStatus = 0;
  uint64_t infoStatus = 0;
  uint32_t counter = 0;
};

// A handle's status state: what the printer's status packets last said.
// Values persist from one report to the next and are never cleared. The
// receive thread applies packets; any thread reads.
class KxStatusState {
 public:
  // Applies a well-formed packet (KxStatusSplitter). The notice tells which
  // event to fire, once the state is unlocked again.
  KxStatusNotice Apply(const uint8_t *packet);
  KxStatusSnapshot Snapshot() const;

  void SetExpectedAnswer(uint16_t answer);
  // Waits until the received handshake answer equals the expected one with
  // a status level of at least minimumLevel (true), until deadlineMs on
  // NowMs(), or until the port can no longer be used.
  bool AwaitAnswer(const KxIOBase &port, uint16_t minimumLevel, uint64_t deadlineMs);
  // Ends every wait; the port is closing.
  void WakeAll();

  // The clock that stamps the packets and judges their age; tests put one
  // of their own in its place.
  void SetClock(KxWallClock clock) { clock_.store(clock); }
  int64_t Now() const { return clock_.load()(); }

 private:
  bool Answered(uint16_t minimumLevel) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  KxStatusSnapshot fields_;
  // Until a type-1 packet came, the received answer's 0 is nobody's: a
  // challenge whose answer happens to be 0 must not pass unanswered.
  bool answerReceived_ = false;
  std::atomic<KxWallClock> clock_{&WallClockMs};
};

}  // namespace morvane
