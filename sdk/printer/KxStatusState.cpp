/*
 * Folds well-formed status packets into one KxStatusSnapshot under mutex_ and wakes waiters on
 * changed_ after each packet it keeps. Apply updates the fields by packet type and returns a
 * notice copied while the lock is held, so the caller can fire the event after the lock is
 * released. Snapshot copies everything at once. AwaitAnswer blocks on changed_ until the handshake
 * answer matches with enough status level, the port becomes unusable or the deadline passes;
 * WakeAll ends such waits.
 */
#include "printer/KxStatusState.h"

#include <chrono>

#include "printer/KxStatusSplitter.h"

namespace morvane {

namespace {

enum KxStatusType : uint8_t {
  kBasicStatus = 0,
  kHandshakeAnswer = 1,
  kPrintedCounter = 2,
  kReceivedCounter = 3,
  kLabelAdjustment = 4,
  kExtendedError = 6,
};

}  // namespace

KxStatusNotice KxStatusState::Apply(const uint8_t *packet) {
  const uint8_t d1 = packet[1], d2 = packet[2], d3 = packet[3], d4 = packet[4], d5 = packet[5];
  KxStatusNotice notice;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    KxStatusSnapshot &f = fields_;
    switch (packet[kStatusTypeIndex]) {
      case kBasicStatus:
        // Only the low byte is replaced, so bits 8 to 23 from an extended-error packet survive.
        f.errorStatus = (f.errorStatus & ~uint64_t{0xFF}) | d3;
        f.infoStatus = (f.infoStatus & ~uint64_t{0xFF}) | d2;
        // d4 is the high byte: d4 = 1 and d5 = 2 give 258.
        f.statusLevel = static_cast<uint16_t>(d4 << 8 | d5);
        f.basicStatusTime = Now();
        notice.kind = KxStatusNotice::kStatus;
        break;
      case kHandshakeAnswer:
        // Setting the flag marks the answer as received, even when its value is 0.
        f.receivedAnswer = static_cast<uint32_t>(d1 << 8 | d2);
        answerReceived_ = true;
        f.r3 = d3;
        f.r1 = d4;
        f.r2 = d5;
        break;
      case kPrintedCounter:
        f.printedCounter = static_cast<uint32_t>(d1) | static_cast<uint32_t>(d2) << 8 |
                           static_cast<uint32_t>(d3) << 16 | static_cast<uint32_t>(d4) << 24;
        f.printedCounterTime = Now();
        notice.kind = KxStatusNotice::kPrinted;
        notice.counter = f.printedCounter;
        break;
      case kReceivedCounter:
        f.receivedCounter = static_cast<uint32_t>(d1) << 24 | static_cast<uint32_t>(d2) << 16 |
                            static_cast<uint32_t>(d3) << 8 | static_cast<uint32_t>(d4);
        f.receivedCounterTime = Now();
        notice.kind = KxStatusNotice::kReceived;
        notice.counter = f.receivedCounter;
        break;
      case kLabelAdjustment:
        // Signed bytes: 0xFF reads as -1.
        f.a2 = static_cast<int8_t>(d1);
        f.a1 = static_cast<int8_t>(d2);
        f.labelAdjustmentTime = Now();
        break;
      case kExtendedError:
        f.errorStatus =
            (f.errorStatus & ~uint64_t{0xFFFF00}) | uint64_t{d2} << 8 | uint64_t{d1} << 16;
        f.basicStatusTime = Now();
        notice.kind = KxStatusNotice::kStatus;
        break;
      // Returns before notify_all, so waiters are not woken for a packet that changed nothing.
      default:  // well-formed, but carrying nothing the SDK keeps
        return notice;
    }
    // Copied inside the lock, so the notice agrees with the state at this packet.
    notice.errorStatus = f.errorStatus;
    notice.infoStatus = f.infoStatus;
  }
  // Notified after the lock is released, so woken waiters do not block on it at once.
  changed_.notify_all();
  return notice;
}

KxStatusSnapshot KxStatusState::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fields_;
}

void KxStatusState::SetExpectedAnswer(uint16_t answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  fields_.expectedAnswer = answer;
}

// Reads fields_ without locking; AwaitAnswer calls it with mutex_ held.
bool KxStatusState::Answered(uint16_t minimumLevel) const {
  return answerReceived_ && fields_.receivedAnswer == fields_.expectedAnswer &&
         fields_.statusLevel >= minimumLevel;
}

bool KxStatusState::AwaitAnswer(const KxIOBase &port, uint16_t minimumLevel, uint64_t deadlineMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (Answered(minimumLevel)) return true;
    const uint64_t now = NowMs();
    // Checked after Answered, so an answer that arrived before the port closed still counts.
    if (!port.IsUsable() || now >= deadlineMs) return false;
    // now is below deadlineMs here, so the difference cannot wrap. A spurious or early wake just
    // loops back to check again.
    changed_.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
  }
}

void KxStatusState::WakeAll() {
  // Taking the lock orders the port's new state before the waiter's next
  // look at it.
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

}  // namespace morvane
