#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "io/KxByteRing.h"
#include "io/KxIO.h"

namespace morvane {

// A port with a receive thread: the thread reads the transport in chunks,
// hands each chunk to the received callback (through ReadDirect) and keeps a
// copy in a queue that Read takes from. A transport fault closes the port
// from a fault-close thread, so a close never waits for the thread that
// asked for it. Starting and stopping are handshakes on counters; the waits
// sleep on a condition variable that every counter change signals.
class KxThreadIO : public virtual KxIO {
 public:
  // Largest chunk a receive thread asks of its transport.
  static constexpr int32_t kMaxChunk = 1024;
  // The time-out of the receive thread's transport reads.
  static constexpr uint32_t kReceiveReadTimeout = 100;

  KxThreadIO() = default;
  // Waits for every receive thread and fault-close thread of this object to
  // end. Owners close first: a running receive thread reads through virtual
  // operations of the derived classes.
  ~KxThreadIO() override;

  // Drops up to count bytes from the front of the receive queue.
  virtual void SkipReceived(int32_t count);
  void DiscardReceived() override;
  // Takes up to count queued bytes, giving up once more than
  // ceil(timeout / 1000) whole seconds have passed. The bytes taken; 0 while
  // a close is stopping the receive thread; -1 when no receive thread runs
  // or the port can no longer read and nothing was taken.
  int32_t ReadQueued(uint8_t *buffer, int32_t count, uint32_t timeout) override;

 protected:
  // Starts the receive thread of a port that has just reported opened and
  // returns once it runs. False when the system could not start a thread.
  bool StartReceiveThread(int32_t chunkSize);
  // Sets the stop flag and returns once every receive thread of this object
  // has ended. Never call it on the receive thread.
  void StopReceiveThreads();
  // Waits, at most until deadlineMs (NowMs), for every receive thread to end
  // by itself. True when none runs.
  bool WaitReceiveThreadsEnded(uint64_t deadlineMs);

 private:
  static constexpr uint64_t kForever = UINT64_MAX;

  void ReceiveLoop();
  void CloseOnFault();
  bool CanRead() const {
    return IsOpened() && !IsFaulted() && !IsReadDisabled() && !IsReadCanceled();
  }
  bool ReceiveThreadRunning() const { return startRequests_.load() != threadsEnded_.load(); }
  // Adds one under the signal mutex and wakes every wait.
  void Count(std::atomic<int32_t> *counter);
  void Notify();
  template <typename Done>
  bool WaitUntil(uint64_t deadlineMs, Done done);

  KxByteRing queue_;
  std::atomic<int32_t> startRequests_{0};
  std::atomic<int32_t> threadsStarted_{0};
  std::atomic<int32_t> threadsEnded_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int32_t> chunkSize_{64};
  std::atomic<int32_t> faultClosesRequested_{0};
  std::atomic<int32_t> faultClosesStarted_{0};
  std::atomic<int32_t> faultClosesFinished_{0};
  std::mutex signalMutex_;
  std::condition_variable signal_;
};

}  // namespace morvane
