#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "io/KxFilter.h"

namespace morvane {

using KxReceivedCallback = void (*)(const uint8_t *bytes, int32_t count, void *context);
using KxWrittenCallback = void (*)(const uint8_t *bytes, int32_t count, void *context);
using KxClosedCallback = void (*)(void *context);

// The state and operations every transport shares: open state and flags,
// the received/written/closed callbacks, the write filter, Close with its
// once-only closed callback, Write and ReadDirect.
class KxIOBase {
 public:
  KxIOBase() = default;
  KxIOBase(const KxIOBase &) = delete;
  KxIOBase &operator=(const KxIOBase &) = delete;
  // Neither closes nor calls back: owners close first.
  virtual ~KxIOBase() = default;

  void SetReceivedCallback(KxReceivedCallback callback, void *context);
  void SetWrittenCallback(KxWrittenCallback callback, void *context);
  void SetClosedCallback(KxClosedCallback callback, void *context);
  // Called when a Close begins, before the transport's release, which may
  // take seconds (a TCP close waits for the peer).
  void SetClosingCallback(KxClosedCallback callback, void *context);
  void SetFilter(KxFilter *filter) { filter_.store(filter); }
  KxFilter *GetFilter() const { return filter_.load(); }

  // Transports override this to open by a textual name; the base only
  // resets the state and reports closed.
  virtual bool Open(const char *name);
  bool IsOpened() const { return opened_.load(); }
  void SetOpened(bool v) { opened_.store(v); }
  // Open and no Close under way: what waits for received bytes look at.
  bool IsUsable() const { return opened_.load() && !closing_.load(); }
  bool IsReadDisabled() const { return readDisabled_.load(); }
  void SetReadDisabled(bool v) { readDisabled_.store(v); }
  bool IsWriteDisabled() const { return writeDisabled_.load(); }
  void SetWriteDisabled(bool v) { writeDisabled_.store(v); }
  bool IsFaulted() const { return faulted_.load(); }
  void SetFaulted(bool v) { faulted_.store(v); }
  bool IsReadCanceled() const { return readCanceled_.load(); }
  void SetReadCanceled(bool v) { readCanceled_.store(v); }
  bool IsWriteCanceled() const { return writeCanceled_.load(); }
  void SetWriteCanceled(bool v) { writeCanceled_.store(v); }

  // Releases the device; called once per successful open, from Close.
  virtual void BaseClose() {}
  // Closes once: the first Close releases the transport, reports closed and
  // then calls the closed callback. A Close from inside that callback does
  // nothing; a Close on another thread waits until the first has finished,
  // so an owner never frees an object that is still being closed.
  void Close();
  virtual void DiscardReceived() {}

  // Raw transport write and read; -1 where a transport has none.
  virtual int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout);
  virtual int32_t BaseRead(uint8_t *buffer, int32_t count, uint32_t timeout);

  // Checks the state, applies the filter, writes and reports the bytes to
  // the written callback.
  int32_t Write(const uint8_t *bytes, int32_t count, uint32_t timeout);
  // Checks the state, reads the transport and reports the bytes to the
  // received callback.
  int32_t ReadDirect(uint8_t *buffer, int32_t count, uint32_t timeout);
  // Thread-backed transports read their receive queue here.
  virtual int32_t ReadQueued(uint8_t *buffer, int32_t count, uint32_t timeout);
  int32_t Read(uint8_t *buffer, int32_t count, uint32_t timeout) {
    return ReadQueued(buffer, count, timeout);
  }

  // For a caller waiting for what the received callback brings: where the
  // port allows it, reads the transport once on the caller's thread in
  // place of its receive thread, the bytes taking the receive thread's path,
  // or waits for that thread to make way. Ends with something received, at
  // deadlineMs (NowMs), on a close or on InterruptReceiveInPlace. True when
  // the caller should look again at what it waits for; false, at once, when
  // it cannot be done here and the caller waits its usual way.
  virtual bool ReceiveInPlace(uint64_t deadlineMs);
  // Ends a ReceiveInPlace in progress, or else the next one, at once.
  virtual void InterruptReceiveInPlace() {}

 protected:
  // Every open starts here: closed, all five flags cleared.
  void ResetState();
  // For transports that cannot read.
  void DisableReading() {
    SetReadDisabled(true);
    SetReadCanceled(true);
  }
  void NotifyReceived(const uint8_t *bytes, int32_t count);

 private:
  struct Callback {
    void *function = nullptr;
    void *context = nullptr;
  };
  Callback LoadCallback(const Callback &slot) const;
  void StoreCallback(Callback *slot, void *function, void *context);

  mutable std::mutex callbackMutex_;  // keeps each function and its context together
  Callback received_, written_, closingCallback_, closed_;
  int32_t closeDepth_ = 0;  // guarded by closeMutex_
  std::recursive_mutex closeMutex_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> faulted_{false};
  std::atomic<bool> readDisabled_{false};
  std::atomic<bool> writeDisabled_{false};
  std::atomic<bool> readCanceled_{false};
  std::atomic<bool> writeCanceled_{false};
  std::atomic<KxFilter *> filter_{nullptr};
};

}  // namespace morvane
