/*
 * Keeps received bytes in a fixed ring buffer under one mutex, with one condition variable woken
 * on each append and on WakeAll. One slot stays empty, so read_ == write_ means empty and at most
 * kCapacity - 1 bytes are held. WaitForBytes compares the wake counter with a ticket taken
 * earlier, so a WakeAll between WakeTicket and the wait still ends it.
 */
#include "io/KxReceiveQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/clock.h"

namespace morvane {

void KxReceiveQueue::Append(const uint8_t *bytes, int32_t count) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // What does not fit is dropped: the newest bytes.
    const uint32_t room = (read_ + kCapacity - write_ - 1) % kCapacity;
    const uint32_t n = std::min(static_cast<uint32_t>(count), room);
    // The copy splits at the end of storage; the second memcpy copies nothing when no wrap is
    // needed.
    const uint32_t first = std::min(n, kCapacity - write_);
    std::memcpy(storage_ + write_, bytes, first);
    std::memcpy(storage_, bytes + first, n - first);
    write_ = (write_ + n) % kCapacity;
  }
  arrived_.notify_all();
}

int32_t KxReceiveQueue::AvailableLocked() const {
  return static_cast<int32_t>((write_ + kCapacity - read_) % kCapacity);
}

int32_t KxReceiveQueue::Available() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return AvailableLocked();
}

void KxReceiveQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  read_ = 0;
  write_ = 0;
}

int32_t KxReceiveQueue::Take(uint8_t *buffer, int32_t count, uint32_t timeoutMs,
                             const int *stopByte, const std::function<bool()> &isOpen) {
  const uint64_t start = NowMs();
  int32_t stored = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // isOpen runs with the queue's mutex held, so it must not take that mutex.
    if (!isOpen() || stored >= count) break;
    // Whole runs of waiting bytes at a time, up to the stop byte.
    while (stored < count && read_ != write_) {
      const uint32_t run = (write_ > read_ ? write_ : kCapacity) - read_;
      uint32_t n = std::min(run, static_cast<uint32_t>(count - stored));
      const uint8_t *from = storage_ + read_;
      const auto *stop = static_cast<const uint8_t *>(
          stopByte != nullptr ? std::memchr(from, *stopByte, n) : nullptr);
      // The stop byte is stored and ends the take at once, without waiting for the rest of count.
      if (stop != nullptr) n = static_cast<uint32_t>(stop - from) + 1;
      std::memcpy(buffer + stored, from, n);
      stored += static_cast<int32_t>(n);
      read_ = (read_ + n) % kCapacity;
      if (stop != nullptr) return stored;
    }
    if (stored >= count) break;
    const uint64_t elapsed = NowMs() - start;
    if (elapsed > timeoutMs) break;
    // The extra millisecond carries elapsed past timeoutMs: a timeout of 100 at elapsed 40 waits
    // 61 ms, and a timeout of 0 still waits 1 ms once.
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs - elapsed + 1));
  }
  return stored;
}

uint64_t KxReceiveQueue::WakeTicket() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wakes_;
}

void KxReceiveQueue::WaitForBytes(int32_t count, uint64_t deadlineMs, uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (AvailableLocked() < count && wakes_ == ticket) {
    const uint64_t now = NowMs();
    if (now >= deadlineMs) return;
    arrived_.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
  }
}

void KxReceiveQueue::WakeAll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes_;
  }
  arrived_.notify_all();
}

}  // namespace morvane
