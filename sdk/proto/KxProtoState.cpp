/*
 * Receive runs on the port's reading thread: it assembles packets outside the lock, then appends
 * them under the packet lock and wakes waiters only once the list reaches the size their wait
 * needs. Requesters take replies through TakeReply, AwaitReplies and AwaitReply, which read the
 * port in place when it allows that and otherwise sleep on changed_. replyWaiters_ and wakeAtSize_
 * link the two sides, and a removal outside a wait resets the threshold through ListShrunk.
 * Disabling work or calling WakeAll notifies changed_ and interrupts a read in place, so every
 * wait checks CanWork again.
 */
#include "proto/KxProtoState.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/clock.h"
#include "platform/debug.h"

namespace morvane {

bool KxProtoState::Verified() {
  // Once checking has been switched off, every packet passes for good.
  if (!verifying_) return true;
  if (assembler_.ChecksHeld()) {
    proven_ = true;
    return true;
  }
  // After one good packet every failure is dropped. Before that, failures 1 and 2 are dropped and
  // the third turns checking off and is accepted.
  if (proven_ || ++failures_ < kUnprovenFailures) {
    DebugPrint("update packet 0x%04X/0x%08X: check bytes do not hold, dropped",
               assembler_.Command(), assembler_.Parameter());
    return false;
  }
  DebugPrint("update packets: the device sends no valid check bytes; accepted unchecked");
  verifying_ = false;
  return true;
}

void KxProtoState::Receive(const uint8_t *bytes, int32_t count) {
  // Reused from call to call so its storage is kept.
  completed_.clear();
  const bool datagram = datagrams_.load(std::memory_order_relaxed);
  // Each datagram starts clean, so a partial packet from the previous one cannot merge into this
  // one.
  if (datagram) assembler_.Reset();
  for (int32_t i = 0; i < count; ++i) {
    if (!assembler_.Feed(bytes[i])) continue;
    if (datagram && !Verified()) continue;
    const uint8_t *data = assembler_.Data();
    completed_.push_back(KxReceivedPacket{
        assembler_.Command(), assembler_.Parameter(), {data, data + assembler_.DataLength()}});
  }
  if (completed_.empty()) return;
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (KxReceivedPacket &packet : completed_) {
      if (packet.command == kCmdCommunicationTest) {
        // Capped at kVersionChars so the terminator at version_[n] stays in bounds.
        const size_t n = std::min(packet.data.size(), kVersionChars);
        if (n != 0) std::memcpy(version_, packet.data.data(), n);
        version_[n] = '\0';
        versionTime_ = NowMs();
      }
      received_.push_back(std::move(packet));
    }
    // With several waiters every append wakes them all; a single waiter is woken only once the
    // list reaches its threshold.
    wake = replyWaiters_ > 1 || (replyWaiters_ == 1 && received_.size() >= wakeAtSize_);
  }
  // Notified after the lock is released, so woken waiters do not block on it at once.
  if (wake) changed_.notify_all();
}

void KxProtoState::ClearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
  ListShrunk();
}

void KxProtoState::ListShrunk() {
  // A waiter's threshold counted packets that are gone now.
  if (replyWaiters_ > 0) wakeAtSize_ = 0;
}

bool KxProtoState::TakeLocked(uint16_t command, uint32_t parameter, KxReceivedPacket *out) {
  // Searched from the front, so the oldest matching packet is the one taken.
  for (auto it = received_.begin(); it != received_.end(); ++it) {
    if (it->command != command || it->parameter != parameter) continue;
    *out = std::move(*it);
    received_.erase(it);
    return true;
  }
  return false;
}

bool KxProtoState::TakeReply(uint16_t command, uint32_t parameter, KxReceivedPacket *out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!TakeLocked(command, parameter, out)) return false;
  ListShrunk();
  return true;
}

size_t KxProtoState::ReceivedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

std::string KxProtoState::FirmwareVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

uint64_t KxProtoState::FirmwareVersionTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return versionTime_;
}

void KxProtoState::SetWorkEnabled(bool enabled) {
  workEnabled_.store(enabled);
  if (!enabled) WakeAll();
}

void KxProtoState::WakeAll() {
  // Taking the lock orders the caller's state change before any waiter's
  // next check, so no waiter sleeps through it.
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
  if (KxIOBase *port = waitPort_.load()) port->InterruptReceiveInPlace();
}

bool KxProtoState::AwaitReplies(KxIOBase &port, uint16_t command, std::deque<uint32_t> *pending,
                                uint64_t startMs, uint32_t timeoutMs,
                                std::vector<KxReceivedPacket> *out) {
  // Stored before the first look at the work flag: a WakeAll after that look
  // finds the port to interrupt.
  waitPort_.store(&port);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (pending->empty()) return true;
    if (!CanWork(port)) return false;
    const uint64_t elapsed = NowMs() - startMs;
    if (elapsed >= timeoutMs) return false;
    KxReceivedPacket reply;
    // Waits until the list is at least as long as the pending set: with 3 pending and 2 received
    // it reads or sleeps again even if the first reply is already in.
    if (received_.size() >= pending->size() && TakeLocked(command, pending->front(), &reply)) {
      pending->pop_front();
      out->push_back(std::move(reply));
      continue;
    }
    lock.unlock();
    // The lock is released for the read, because Receive takes it to append what is read.
    const bool readInPlace = port.ReceiveInPlace(startMs + timeoutMs);
    lock.lock();
    if (readInPlace) continue;
    // Taking needs at least as many packets as are pending, or, when the
    // first pending reply is missing, one more than now.
    wakeAtSize_ = std::max(pending->size(), received_.size() + 1);
    ++replyWaiters_;
    // A spurious or early wake is harmless, since the loop checks every condition again.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs - elapsed));
    // Another waiter's threshold may be lower than this one's: until it
    // sets its own again, every append wakes it.
    if (--replyWaiters_ > 0) wakeAtSize_ = 0;
  }
}

bool KxProtoState::AwaitReply(KxIOBase &port, uint16_t command,
                              const std::function<bool(uint32_t)> &wanted, uint64_t untilMs,
                              KxReceivedPacket *out) {
  waitPort_.store(&port);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Any matching packet qualifies, whatever its position in the list.
    const auto it = std::find_if(received_.begin(), received_.end(), [&](const auto &p) {
      return p.command == command && wanted(p.parameter);
    });
    if (it != received_.end()) {
      *out = std::move(*it);
      received_.erase(it);
      ListShrunk();
      return true;
    }
    if (!CanWork(port)) return false;
    const uint64_t now = NowMs();
    if (now >= untilMs) return false;
    const size_t seen = received_.size();
    lock.unlock();
    const bool readInPlace = port.ReceiveInPlace(untilMs);
    lock.lock();
    // Packets that came while the lock was free have not been looked at.
    if (readInPlace || received_.size() != seen) continue;
    // Any single new packet might be the wanted one, so the next append wakes this waiter.
    wakeAtSize_ = seen + 1;
    ++replyWaiters_;
    changed_.wait_for(lock, std::chrono::milliseconds(untilMs - now));
    if (--replyWaiters_ > 0) wakeAtSize_ = 0;
  }
}

void KxProtoState::Pause(const KxIOBase &port, uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate ends the sleep as soon as work is disabled or the port stops being usable, since
  // both notify changed_.
  changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !CanWork(port); });
}

}  // namespace morvane
