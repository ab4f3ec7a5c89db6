#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace morvane {

// A fixed ring of bytes for one producer and one consumer at a time, without
// a lock: the producer alone moves the write index and the consumer alone
// moves the read index. A role that passes to another thread passes with a
// release and an acquire, as the receive thread and a caller reading in its
// place hand the transport over. One slot stays free to tell full from
// empty, so it holds at most kCapacity - 1 bytes. The storage comes with
// Allocate, so a ring whose port never opens costs no buffer.
class KxByteRing {
 public:
  static constexpr uint32_t kCapacity = 16384;

  // Before the producer starts; later calls keep the storage.
  void Allocate() {
    if (!storage_) storage_.reset(new uint8_t[kCapacity]);
  }

  // Producer: stores what fits and drops the rest. Bytes stored.
  uint32_t Append(const uint8_t *bytes, uint32_t count) {
    const uint32_t write = write_.load(std::memory_order_relaxed);
    const uint32_t read = read_.load(std::memory_order_acquire);
    const uint32_t room = (read + kCapacity - write - 1) % kCapacity;
    const uint32_t n = std::min(count, room);
    if (n == 0) return 0;
    const uint32_t first = std::min(n, kCapacity - write);
    std::memcpy(storage_.get() + write, bytes, first);
    std::memcpy(storage_.get(), bytes + first, n - first);
    write_.store((write + n) % kCapacity, std::memory_order_release);
    return n;
  }

  // Consumer: moves up to count bytes out (to buffer, or nowhere when
  // buffer is null). Bytes removed.
  uint32_t Take(uint8_t *buffer, uint32_t count) {
    const uint32_t read = read_.load(std::memory_order_relaxed);
    const uint32_t n = std::min(count, Available());
    if (n == 0) return 0;
    if (buffer != nullptr) {
      const uint32_t first = std::min(n, kCapacity - read);
      std::memcpy(buffer, storage_.get() + read, first);
      std::memcpy(buffer + first, storage_.get(), n - first);
    }
    read_.store((read + n) % kCapacity, std::memory_order_release);
    return n;
  }

  // Bytes waiting; the consumer may find more by the time it takes them.
  uint32_t Available() const {
    const uint32_t write = write_.load(std::memory_order_acquire);
    const uint32_t read = read_.load(std::memory_order_acquire);
    return (write + kCapacity - read) % kCapacity;
  }

 private:
  std::unique_ptr<uint8_t[]> storage_;
  std::atomic<uint32_t> read_{0};
  std::atomic<uint32_t> write_{0};
};

}  // namespace morvane
