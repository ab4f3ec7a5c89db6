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
//
// A caller waiting for replies may read the transport itself, in place of
// the receive thread (ReceiveInPlace), where the transport offers a read
// that an interrupt ends: a round trip then costs no hand-over between
// threads. The receive thread parks between its reads while callers do so,
// and resumes once none has for kInPlaceLingerMs. Only one thread reads at a
// time, so the received callback still sees every chunk once, in order, one
// call at a time; its thread varies.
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

  // Bytes in the receive queue. The received callback sees a chunk just
  // before the queue takes it.
  int32_t QueuedCount() const { return static_cast<int32_t>(queue_.Available()); }
  // Drops up to count bytes from the front of the receive queue.
  virtual void SkipReceived(int32_t count);
  void DiscardReceived() override;
  // Takes up to count queued bytes, giving up once more than
  // ceil(timeout / 1000) whole seconds have passed. The bytes taken; 0 while
  // a close is stopping the receive thread; -1 when no receive thread runs
  // (after a close) or the port can no longer read, and nothing was taken.
  int32_t ReadQueued(uint8_t *buffer, int32_t count, uint32_t timeout) override;

  // How long the receive thread stays parked after the last read in its
  // place: the gap between the waits of one transfer (a send, a progress
  // report) must not hand the transport back and forth, while bytes nobody
  // waits for are still taken soon after a transfer.
  static constexpr uint64_t kInPlaceLingerMs = 10;
  bool ReceiveInPlace(uint64_t deadlineMs) override;
  void InterruptReceiveInPlace() override;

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

  // Transports whose reads a caller may make in place of the receive thread
  // say so and offer that read: as BaseRead, but waiting at most until
  // deadlineMs and ending at once, with 0, on InterruptReadInPlace.
  virtual bool HasReadInPlace() const { return false; }
  virtual int32_t BaseReadInPlace(uint8_t *buffer, int32_t count, uint64_t deadlineMs);
  virtual void InterruptReadInPlace() {}

 private:
  static constexpr uint64_t kForever = UINT64_MAX;

  // Who reads the transport.
  enum Reader : int32_t { kThreadReads, kThreadParked, kCallerReads };

  void ReceiveLoop();
  // Hands a chunk that ReadDirect has reported on to the queue.
  void Deliver(const uint8_t *chunk, int32_t n);
  // Whether a caller waits to read in place, or did within the linger.
  bool InPlaceWanted() const;
  // The receive thread makes way for callers reading in its place. True
  // once it may read again; false when it must look at its stop flag and
  // the port's state first (it is still parked).
  bool Park();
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
  std::atomic<int32_t> reader_{kThreadReads};
  // Callers waiting for the receive thread to make way, and NowMs() when
  // one last stopped reading in place or waiting.
  std::atomic<int32_t> handOverWaiters_{0};
  std::atomic<uint64_t> inPlaceMs_{0};
  // Set by InterruptReceiveInPlace, taken by the wait it ends.
  std::atomic<bool> interrupted_{false};
  // Chunks delivered, and threads sleeping in WaitUntil: a delivery signals
  // only when someone sleeps.
  std::atomic<uint64_t> chunks_{0};
  std::atomic<int32_t> sleepers_{0};
  std::mutex signalMutex_;
  std::condition_variable signal_;
};

}  // namespace morvane
