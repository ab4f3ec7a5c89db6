#include "io/KxThreadIO.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/clock.h"

namespace morvane {

KxThreadIO::~KxThreadIO() {
  stop_.store(true);
  WaitUntil(kForever, [this] {
    return !ReceiveThreadRunning() && faultClosesFinished_.load() == faultClosesRequested_.load();
  });
}

void KxThreadIO::Count(std::atomic<int32_t> *counter) {
  // Under the mutex, so that a waiter that has just found the old value is
  // already asleep when the notification comes, and so that an owner waiting
  // for this count cannot free the object before the notification is done.
  std::lock_guard<std::mutex> lock(signalMutex_);
  counter->fetch_add(1);
  signal_.notify_all();
}

void KxThreadIO::Notify() {
  std::lock_guard<std::mutex> lock(signalMutex_);
  signal_.notify_all();
}

template <typename Done>
bool KxThreadIO::WaitUntil(uint64_t deadlineMs, Done done) {
  // Slices keep the conversion to the system clock's units from overflowing.
  constexpr uint64_t kSliceMs = 3600000;
  std::unique_lock<std::mutex> lock(signalMutex_);
  // Counted before done() looks: a delivery after that look sees a sleeper.
  sleepers_.fetch_add(1);
  bool finished;
  while (!(finished = done())) {
    const uint64_t now = NowMs();
    if (now >= deadlineMs) break;
    signal_.wait_for(lock, std::chrono::milliseconds(std::min(deadlineMs - now, kSliceMs)));
  }
  sleepers_.fetch_sub(1);
  return finished;
}

bool KxThreadIO::StartReceiveThread(int32_t chunkSize) {
  chunkSize_.store(std::clamp<int32_t>(chunkSize, 1, kMaxChunk));
  queue_.Allocate();
  reader_.store(kThreadReads);
  inPlaceMs_.store(0);
  handOverWaiters_.store(0);
  interrupted_.store(false);
  startRequests_.fetch_add(1);
  stop_.store(false);
  try {
    std::thread(&KxThreadIO::ReceiveLoop, this).detach();
  } catch (const std::system_error &) {
    startRequests_.fetch_sub(1);
    return false;
  }
  WaitUntil(kForever, [this] { return threadsStarted_.load() == startRequests_.load(); });
  return true;
}

void KxThreadIO::StopReceiveThreads() {
  {
    std::lock_guard<std::mutex> lock(signalMutex_);
    stop_.store(true);
    signal_.notify_all();
  }
  WaitUntil(kForever, [this] { return !ReceiveThreadRunning(); });
}

bool KxThreadIO::WaitReceiveThreadsEnded(uint64_t deadlineMs) {
  return WaitUntil(deadlineMs, [this] { return !ReceiveThreadRunning(); });
}

void KxThreadIO::ReceiveLoop() {
  Count(&threadsStarted_);
  uint8_t chunk[kMaxChunk];
  while (!stop_.load()) {
    if (!IsOpened()) break;
    if (IsFaulted()) {
      CloseOnFault();
      break;
    }
    if (IsReadDisabled() || IsReadCanceled()) break;
    if ((reader_.load() != kThreadReads || InPlaceWanted()) && !Park()) continue;
    // A transport read returns 0 only after waiting (time-out, wake-up), so
    // the next pass can start at once.
    const int32_t n = ReadDirect(chunk, chunkSize_.load(), kReceiveReadTimeout);
    if (n > 0) Deliver(chunk, n);
  }
  // The last touch of this object: after it the owner may free it.
  Count(&threadsEnded_);
}

void KxThreadIO::Deliver(const uint8_t *chunk, int32_t n) {
  if (!CanRead()) return;
  // A full queue drops the rest of the chunk; the callback has seen it.
  queue_.Append(chunk, static_cast<uint32_t>(n));
  chunks_.fetch_add(1);
  if (sleepers_.load() > 0) Notify();
}

bool KxThreadIO::InPlaceWanted() const {
  if (handOverWaiters_.load() > 0) return true;
  // Loaded before the clock is read, so that it is never the later time.
  const uint64_t last = inPlaceMs_.load();
  return NowMs() - last < kInPlaceLingerMs;
}

bool KxThreadIO::Park() {
  int32_t reading = kThreadReads;
  reader_.compare_exchange_strong(reading, kThreadParked);
  std::unique_lock<std::mutex> lock(signalMutex_);
  signal_.notify_all();  // a caller waiting for this thread to make way
  for (;;) {
    if (stop_.load() || !CanRead()) return false;
    int32_t parked = kThreadParked;
    if (!InPlaceWanted() && reader_.compare_exchange_strong(parked, kThreadReads)) return true;
    // Callers do not signal when they stop reading in place: that would
    // cost each of their reads a system call. The thread looks again after
    // a linger, and a close wakes it.
    signal_.wait_for(lock, std::chrono::milliseconds(kInPlaceLingerMs));
  }
}

bool KxThreadIO::ReceiveInPlace(uint64_t deadlineMs) {
  if (!HasReadInPlace() || stop_.load() || !ReceiveThreadRunning() || !CanRead()) return false;
  int32_t reader = kThreadParked;
  if (reader_.compare_exchange_strong(reader, kCallerReads)) {
    uint8_t chunk[kMaxChunk];
    const int32_t n = BaseReadInPlace(chunk, chunkSize_.load(), deadlineMs);
    if (n > 0) {
      NotifyReceived(chunk, n);
      Deliver(chunk, n);
    }
    // The time first: a thread that finds itself parked again sees it, and
    // lingers.
    inPlaceMs_.store(NowMs());
    reader_.store(kThreadParked);
    // A fault or a close is the parked thread's to act on.
    if (!CanRead()) Notify();
    return true;
  }
  if (reader == kCallerReads) return false;  // another caller reads in place
  // The receive thread is inside a read and makes way after it; what that
  // read brings may be what the caller waits for.
  const uint64_t chunks = chunks_.load();
  handOverWaiters_.fetch_add(1);
  WaitUntil(deadlineMs, [&] {
    return reader_.load() != kThreadReads || chunks_.load() != chunks || stop_.load() ||
           !ReceiveThreadRunning() || interrupted_.exchange(false);
  });
  inPlaceMs_.store(NowMs());
  handOverWaiters_.fetch_sub(1);
  return true;
}

void KxThreadIO::InterruptReceiveInPlace() {
  interrupted_.store(true);
  InterruptReadInPlace();
  Notify();
}

int32_t KxThreadIO::BaseReadInPlace(uint8_t *, int32_t, uint64_t) { return -1; }

void KxThreadIO::CloseOnFault() {
  faultClosesRequested_.fetch_add(1);
  // A close of the owner's may get there first, and the owner may then be
  // destroying the derived parts of this object while this thread calls
  // Close: it reaches Close through the base, found now, which outlives the
  // wait in ~KxThreadIO, not through the object's virtual-base table.
  KxIOBase *base = this;
  try {
    std::thread([this, base] {
      Count(&faultClosesStarted_);
      base->Close();
      Count(&faultClosesFinished_);
    }).detach();
  } catch (const std::system_error &) {
    // No thread: the port stays open but faulted, refusing reads and writes.
    faultClosesRequested_.fetch_sub(1);
    return;
  }
  WaitUntil(kForever,
            [this] { return faultClosesStarted_.load() == faultClosesRequested_.load(); });
}

void KxThreadIO::SkipReceived(int32_t count) {
  if (count > 0) queue_.Take(nullptr, static_cast<uint32_t>(count));
}

void KxThreadIO::DiscardReceived() { queue_.Take(nullptr, KxByteRing::kCapacity); }

int32_t KxThreadIO::ReadQueued(uint8_t *buffer, int32_t count, uint32_t timeout) {
  // A close in progress (stop flag set, not yet reported closed).
  if (stop_.load() && IsOpened()) return 0;
  if (count < 0 || (buffer == nullptr && count > 0)) return -1;
  const uint64_t deadline = WholeSecondsDeadline(timeout);
  int32_t taken = 0;
  for (;;) {
    // Bytes already taken are returned rather than lost behind a -1.
    if (!ReceiveThreadRunning() || !CanRead()) return taken > 0 ? taken : -1;
    if (taken >= count || NowMs() >= deadline) return taken;
    const uint64_t chunks = chunks_.load();
    taken +=
        static_cast<int32_t>(queue_.Take(buffer + taken, static_cast<uint32_t>(count - taken)));
    if (stop_.load() || taken >= count) return taken;
    const int32_t ended = threadsEnded_.load();
    WaitUntil(deadline, [this, ended, chunks] {
      return chunks_.load() != chunks || queue_.Available() > 0 || stop_.load() ||
             threadsEnded_.load() != ended;
    });
  }
}

}  // namespace morvane
