#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "io/KxIOBase.h"
#include "morvane.h"
#include "proto/KxRoundTripTimer.h"
#include "proto/KxUpdatePacket.h"

namespace morvane {

// The update-protocol state of a handle: the assembler fed by the receive
// path, the received-packet list that requesters take replies from, the
// firmware version text and the work-enabled flag.
//
// A requester reads its port in place of the receive thread where the port
// allows it (KxIOBase::ReceiveInPlace), so that a round trip costs no
// hand-over between threads; otherwise it waits on the list's condition
// variable. Whatever may end a wait (a packet appended, work disabled, the
// port closed) notifies that variable and interrupts a read in place, so a
// reply is taken as soon as it is appended and no wait outlasts its cause.
// A state serves one port, its handle's.
class KxProtoState {
 public:
  static constexpr size_t kVersionChars = 255;

  // The port's reading thread (one at a time): feeds every byte to the
  // assembler and appends the completed packets; a command 0x0020 packet
  // also becomes the version text.
  void Receive(const uint8_t *bytes, int32_t count);

  // Both check flags at once (UDP switches them off).
  void SetChecks(bool enabled) { assembler_.SetChecks(enabled, enabled); }
  // Each Receive is then one datagram: a packet never spans two, so a
  // damaged one costs only itself. Packets whose check bytes fail are
  // dropped whatever the flags, unless the device has not sent one good
  // packet in its first kUnprovenFailures: such a device is taken not to
  // compute them, and its packets are accepted unchecked.
  void ReceiveDatagrams() { datagrams_.store(true); }
  static constexpr int kUnprovenFailures = 3;

  void ClearReceived();
  // Moves out the oldest packet with this command and parameter.
  bool TakeReply(uint16_t command, uint32_t parameter, KxReceivedPacket *out);
  size_t ReceivedCount() const;

  std::string FirmwareVersion() const;
  // NowMs() when the version text last changed; 0 before.
  uint64_t FirmwareVersionTime() const;

  bool IsWorkEnabled() const { return workEnabled_.load(); }
  // Clearing the flag ends every wait at once.
  void SetWorkEnabled(bool enabled);
  bool CanWork(const KxIOBase &port) const { return port.IsUsable() && IsWorkEnabled(); }

  // Takes the replies to the pending parameters of this command, in order:
  // the first pending one is taken once the list holds at least as many
  // packets as are pending. Ends when none is pending (true), at
  // startMs + timeoutMs, or when the handle can no longer work.
  bool AwaitReplies(KxIOBase &port, uint16_t command, std::deque<uint32_t> *pending,
                    uint64_t startMs, uint32_t timeoutMs, std::vector<KxReceivedPacket> *out);
  // Takes the oldest packet of this command whose parameter wanted accepts,
  // in whatever order they came. Ends false at untilMs or when the handle
  // can no longer work.
  bool AwaitReply(KxIOBase &port, uint16_t command, const std::function<bool(uint32_t)> &wanted,
                  uint64_t untilMs, KxReceivedPacket *out);
  // Sleeps ms, ending early when the handle can no longer work.
  void Pause(const KxIOBase &port, uint32_t ms);
  // Ends every wait that can no longer go on; the port has just closed.
  void WakeAll();

  // How the exchanges retry: MV_PROTO_RETRY_WHOLE_WINDOW or
  // MV_PROTO_RETRY_SELECTIVE. May be set from any thread; an exchange reads
  // it once as it begins.
  void SetRetryPolicy(int policy) { retryPolicy_.store(policy); }
  int RetryPolicy() const { return retryPolicy_.load(); }
  // The round trips of the selective policy, kept from exchange to exchange;
  // the requester's alone (a caller serialises its use of a handle).
  KxRoundTripTimer &RoundTrips() { return roundTrips_; }

 private:
  bool TakeLocked(uint16_t command, uint32_t parameter, KxReceivedPacket *out);
  // Under the lock, after packets left the list outside a wait.
  void ListShrunk();

  // Whether a datagram's packet may join the list.
  bool Verified();

  // The reading thread's alone.
  KxPacketAssembler assembler_;
  bool proven_ = false;
  bool verifying_ = true;
  int failures_ = 0;
  std::vector<KxReceivedPacket> completed_;
  std::atomic<bool> datagrams_{false};
  // The port that requesters last waited on; a wake interrupts its reads in
  // place.
  std::atomic<KxIOBase *> waitPort_{nullptr};
  mutable std::mutex mutex_;  // the packet lock: list and version text
  std::condition_variable changed_;
  std::deque<KxReceivedPacket> received_;
  // A waiter can only progress once the list holds wakeAtSize_ packets, so
  // smaller appends leave it asleep; with more than one waiter every append
  // wakes them all.
  int replyWaiters_ = 0;
  size_t wakeAtSize_ = 0;
  char version_[kVersionChars + 1] = {};
  uint64_t versionTime_ = 0;
  std::atomic<bool> workEnabled_{false};
  std::atomic<int> retryPolicy_{MV_PROTO_RETRY_WHOLE_WINDOW};
  KxRoundTripTimer roundTrips_;
};

}  // namespace morvane
