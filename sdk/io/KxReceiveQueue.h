#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace morvane {

// The handle's ring of received bytes (status packets removed) that
// MV_Port_Read takes from. One slot stays free to tell full from empty, so
// it holds at most kCapacity - 1 bytes; when full, new bytes are dropped.
class KxReceiveQueue {
 public:
  static constexpr uint32_t kCapacity = 16384;

  void Append(const uint8_t *bytes, int32_t count);
  int32_t Available() const;
  void Clear();
  // Moves up to count bytes, waiting at most timeoutMs; ends at once when
  // isOpen() turns false (with what was moved), and right after storing
  // stopByte when one is given. Makes one pass even with a time-out of 0.
  int32_t Take(uint8_t *buffer, int32_t count, uint32_t timeoutMs, const int *stopByte,
               const std::function<bool()> &isOpen);
  // A wait that can miss nothing: take a ticket, look at everything else
  // the wait is for, then wait with the ticket. Ends once count bytes wait,
  // at deadlineMs (NowMs), or at once when a WakeAll came since the ticket.
  uint64_t WakeTicket() const;
  void WaitForBytes(int32_t count, uint64_t deadlineMs, uint64_t ticket);
  // Ends every Take and every wait: the port is closing, or something a
  // waiter looks at besides the bytes has changed.
  void WakeAll();

 private:
  int32_t AvailableLocked() const;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  uint8_t storage_[kCapacity];
  uint32_t read_ = 0;
  uint32_t write_ = 0;
  uint64_t wakes_ = 0;
};

}  // namespace morvane
