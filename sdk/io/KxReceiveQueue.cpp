#include "io/KxReceiveQueue.h"

#include "platform/clock.h"

namespace morvane {

void KxReceiveQueue::Append(const uint8_t *bytes, int32_t count) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t next = (write_ + 1) % kCapacity;
      if (next == read_) break;  // full: the newest bytes are dropped
      storage_[write_] = bytes[i];
      write_ = next;
    }
  }
  arrived_.notify_all();
}

int32_t KxReceiveQueue::Available() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>((write_ + kCapacity - read_) % kCapacity);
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
    if (!isOpen() || stored >= count) break;
    while (stored < count && read_ != write_) {
      const uint8_t byte = storage_[read_];
      read_ = (read_ + 1) % kCapacity;
      buffer[stored++] = byte;
      if (stopByte != nullptr && byte == *stopByte) return stored;
    }
    if (stored >= count) break;
    const uint64_t elapsed = NowMs() - start;
    if (elapsed > timeoutMs) break;
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs - elapsed + 1));
  }
  return stored;
}

void KxReceiveQueue::WakeAll() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  arrived_.notify_all();
}

}  // namespace morvane
