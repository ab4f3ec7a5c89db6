#pragma once
#include <atomic>
#include <cstdint>
#include <shared_mutex>

namespace morvane {

// A non-blocking descriptor whose waits can be ended at once from another
// thread. Every wait polls the descriptor together with an eventfd; Wake
// makes the eventfd readable until the next Adopt, so each wait in progress
// and each later one returns kWoken. Operations run under a Use, and Close
// waits for the uses to leave before it closes the descriptor, so no call
// ever reaches a descriptor number that was closed and given out again.
//
// A socket may instead stay blocking so that a receive waits in the system
// itself, one call per datagram, bounded by SO_RCVTIMEO; every other call on
// it passes MSG_DONTWAIT. Wake then also shuts its reading down, which ends
// such a receive at once (it returns 0) until the next Adopt.
//
// Interrupt is the lighter, passing wake: it ends the interruptible waits in
// progress, or, when none runs, the next one to begin; its callers look
// again at what they were waiting for.
class KxDescriptor_posix {
 public:
  enum class Ready { kReady, kTimedOut, kWoken, kFailed };
  static constexpr uint64_t kNoDeadline = UINT64_MAX;

  KxDescriptor_posix() = default;
  ~KxDescriptor_posix();
  KxDescriptor_posix(const KxDescriptor_posix &) = delete;
  KxDescriptor_posix &operator=(const KxDescriptor_posix &) = delete;

  // Takes ownership of fd, makes it non-blocking and clears an earlier wake.
  // False (fd closed, errno set) when that fails.
  bool Adopt(int fd);
  // As Adopt, but fd (a socket) stays blocking; see above.
  bool AdoptBlockingSocket(int fd);
  bool IsValid() const { return fd_.load() >= 0; }
  // Ends every wait, now and until the next Adopt.
  void Wake();
  // Ends the interruptible waits in progress (or the next one).
  void Interrupt();
  // Wakes, waits for every Use to end, closes the descriptor.
  void Close();

  // Keeps the descriptor open while an operation runs on it.
  class Use {
   public:
    explicit Use(KxDescriptor_posix &owner) : owner_(owner), lock_(owner.closeMutex_) {}
    // False when the descriptor is closed or closing (errno is then EBADF).
    explicit operator bool() const;
    int Fd() const { return owner_.fd_.load(); }
    // Waits until the descriptor reports one of events (POLLIN, POLLOUT),
    // the deadline (NowMs) passes or a wake comes. The returned events are
    // stored in *revents when ready; errno is set when failed.
    Ready Wait(short events, uint64_t deadlineMs, short *revents = nullptr) const {
      return Poll(events, deadlineMs, revents, false);
    }
    // As Wait, and an Interrupt also ends it (kWoken).
    Ready WaitInterruptible(short events, uint64_t deadlineMs) const {
      return Poll(events, deadlineMs, nullptr, true);
    }

   private:
    Ready Poll(short events, uint64_t deadlineMs, short *revents, bool interruptible) const;

    KxDescriptor_posix &owner_;
    std::shared_lock<std::shared_mutex> lock_;
  };

 private:
  bool Take(int fd, bool blocking);

  std::atomic<int> fd_{-1};
  std::atomic<bool> blockingSocket_{false};
  // Set by Close before it waits: new uses fail at once, so a caller looping
  // on short operations cannot keep the close waiting.
  std::atomic<bool> closing_{false};
  // Both created by the first Adopt and kept until destruction.
  std::atomic<int> wakeFd_{-1};
  std::atomic<int> interruptFd_{-1};
  std::shared_mutex closeMutex_;
};

}  // namespace morvane
