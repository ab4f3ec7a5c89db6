/*
 * Implements the shared port behaviour: callbacks kept as untyped function and context pairs under
 * one mutex, a Close that releases the transport once however it is re-entered, and Write and
 * ReadDirect, which check the flags before calling the transport's BaseWrite and BaseRead.
 * Callbacks are copied out under the mutex and called after it is released, so a callback may set
 * callbacks without deadlock.
 */
#include "io/KxIOBase.h"

#include <cerrno>
#include <cstring>

#include "platform/last_error.h"

namespace morvane {

KxIOBase::Callback KxIOBase::LoadCallback(const Callback &slot) const {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  return slot;
}

void KxIOBase::StoreCallback(Callback *slot, void *function, void *context) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  slot->function = function;
  slot->context = context;
}

void KxIOBase::SetReceivedCallback(KxReceivedCallback callback, void *context) {
  StoreCallback(&received_, reinterpret_cast<void *>(callback), context);
}

void KxIOBase::SetWrittenCallback(KxWrittenCallback callback, void *context) {
  StoreCallback(&written_, reinterpret_cast<void *>(callback), context);
}

void KxIOBase::SetClosedCallback(KxClosedCallback callback, void *context) {
  StoreCallback(&closed_, reinterpret_cast<void *>(callback), context);
}

void KxIOBase::SetClosingCallback(KxClosedCallback callback, void *context) {
  StoreCallback(&closingCallback_, reinterpret_cast<void *>(callback), context);
}

void KxIOBase::ResetState() {
  SetOpened(false);
  SetFaulted(false);
  SetReadDisabled(false);
  SetWriteDisabled(false);
  SetReadCanceled(false);
  SetWriteCanceled(false);
}

bool KxIOBase::Open(const char *) {
  // The base has no transport, so Open always reports closed.
  ResetState();
  return IsOpened();
}

void KxIOBase::Close() {
  // Held for the whole close: re-entry from the closed callback passes the
  // recursive lock and sees the depth; another thread waits for the end.
  std::lock_guard<std::recursive_mutex> lock(closeMutex_);
  // Only the outermost call sees depth 0; a Close from the closed callback sees 1 and only
  // unwinds.
  const int32_t depth = closeDepth_++;
  if (depth == 0 && IsOpened()) {
    // Set before the closing callback and the release, so IsUsable turns false while a slow
    // release runs.
    closing_.store(true);
    const Callback closing = LoadCallback(closingCallback_);
    if (closing.function != nullptr)
      reinterpret_cast<KxClosedCallback>(closing.function)(closing.context);
    BaseClose();
    SetOpened(false);
    closing_.store(false);
    const Callback cb = LoadCallback(closed_);
    if (cb.function != nullptr) reinterpret_cast<KxClosedCallback>(cb.function)(cb.context);
  }
  --closeDepth_;
}

int32_t KxIOBase::BaseWrite(const uint8_t *, int32_t, uint32_t) { return -1; }
int32_t KxIOBase::BaseRead(uint8_t *, int32_t, uint32_t) { return -1; }

int32_t KxIOBase::Write(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  if (!IsOpened() || IsFaulted() || IsWriteDisabled() || IsWriteCanceled()) {
    RecordReason("write: %s", !IsOpened()         ? "the port is closed"
                              : IsFaulted()       ? "the port has faulted (connection lost)"
                              : IsWriteDisabled() ? "writing is disabled on this port"
                                                  : "the write was cancelled");
    return -1;
  }
  // A count of 0 with a null buffer passes on to the transport.
  if (count < 0 || (bytes == nullptr && count > 0)) {
    RecordReason(
        count < 0 ? "write: byte count %d is negative" : "write: %d bytes but the buffer is NULL",
        count);
    return -1;
  }
  int32_t result;
  // Cleared so a transport that fails without setting errno is not reported with a stale error.
  errno = 0;
  if (KxFilter *filter = GetFilter()) {
    int32_t outCount = 0;
    uint8_t *filtered = filter->Filter(bytes, count, &outCount);
    // A filter with nothing to write makes the write report 0, with no transport call and no
    // written callback.
    if (filtered == nullptr) return 0;
    const int32_t written = BaseWrite(filtered, outCount, timeout);
    delete[] filtered;
    // Maps the padded count back to the caller's: 10 bytes padded to 12 report 10 when 12 or 11 go
    // out, and 8 when 8 go out; a failure stays negative.
    result = (written == outCount || written > count) ? count : written;
  } else {
    result = BaseWrite(bytes, count, timeout);
  }
  // The transport's own error, when it left one.
  const int errorNumber = result < 0 ? errno : 0;
  if (result < 0)
    RecordReason("write: the transport failed writing %d bytes%s%s", count,
                 errorNumber != 0 ? ": " : "", errorNumber != 0 ? std::strerror(errorNumber) : "");
  if (result > 0) {
    const Callback cb = LoadCallback(written_);
    if (cb.function != nullptr)
      reinterpret_cast<KxWrittenCallback>(cb.function)(bytes, result, cb.context);
  }
  return result;
}

int32_t KxIOBase::ReadDirect(uint8_t *buffer, int32_t count, uint32_t timeout) {
  // Unlike Write, these failures record no reason.
  if (!IsOpened() || IsFaulted() || IsReadDisabled() || IsReadCanceled()) return -1;
  if (count < 0 || (buffer == nullptr && count > 0)) return -1;
  const int32_t n = BaseRead(buffer, count, timeout);
  // Received bytes are reported on the reading thread before ReadDirect returns.
  if (n > 0) NotifyReceived(buffer, n);
  return n;
}

void KxIOBase::NotifyReceived(const uint8_t *bytes, int32_t count) {
  const Callback cb = LoadCallback(received_);
  if (cb.function != nullptr)
    reinterpret_cast<KxReceivedCallback>(cb.function)(bytes, count, cb.context);
}

int32_t KxIOBase::ReadQueued(uint8_t *buffer, int32_t count, uint32_t timeout) {
  return ReadDirect(buffer, count, timeout);
}

bool KxIOBase::ReceiveInPlace(uint64_t) { return false; }

}  // namespace morvane
