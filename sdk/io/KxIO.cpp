/*
 * Builds the timed operations from Read and Write. Each loops on one-byte or remaining-length
 * transfers, checks a whole-second limit fixed at its start, and stops as soon as the port is seen
 * closed. A negative transfer result is returned as is, except in ReadUntilPattern, which only
 * stops reading. The write-then-read operations drop bytes already received before writing, so the
 * reply they read follows the write.
 */
#include "io/KxIO.h"

#include "platform/clock.h"
#include "platform/wide_text.h"

namespace morvane {

namespace {

// The whole-second limit shared by the timed operations.
class SecondLimit {
 public:
  explicit SecondLimit(uint32_t timeoutMs) : deadline_(WholeSecondsDeadline(timeoutMs)) {}
  bool Passed() const { return NowMs() >= deadline_; }

 private:
  uint64_t deadline_;
};

}  // namespace

bool KxIO::OpenWide(const MV_WCHAR *name) {
  // The qualified call skips any override of Open; a null name is passed on unconverted.
  if (name == nullptr) return KxIOBase::Open(nullptr);
  return KxIOBase::Open(WideToNarrow(name).c_str());
}

int32_t KxIO::ReadUntilByte(uint8_t *buffer, int32_t count, uint32_t timeout, uint8_t stopByte) {
  if (!IsOpened()) return 0;
  // -1 only when bytes were asked for; a count of 0 or less returns 0.
  if (buffer == nullptr) return count > 0 ? -1 : 0;
  const SecondLimit limit(timeout);
  int32_t stored = 0;
  while (stored < count && !limit.Passed()) {
    const int32_t r = Read(buffer + stored, 1, timeout);
    if (r < 0) return r;
    // A read of 0 bytes stores nothing and loops until the limit passes.
    if (r == 1 && buffer[stored++] == stopByte) break;
    if (!IsOpened()) break;
  }
  return stored;
}

int32_t KxIO::ReadUntilPattern(uint8_t *buffer, int32_t count, uint32_t timeout,
                               const uint8_t *pattern, int32_t patternLength, bool *found) {
  bool ignored = false;
  if (found == nullptr) found = &ignored;
  if (!IsOpened()) {
    *found = patternLength == 0;
    return 0;
  }
  if (buffer == nullptr || pattern == nullptr || patternLength < 0) {
    *found = false;
    return count > 0 ? -1 : 0;
  }
  const SecondLimit limit(timeout);
  int32_t stored = 0, matched = 0;
  while (stored < count && !limit.Passed()) {
    uint8_t byte = 0;
    if (Read(&byte, 1, timeout) != 1) break;
    buffer[stored++] = byte;
    // Pattern "ab" on input "aab": the second a fails pattern[1] but equals pattern[0], so matched
    // stays 1, and the b completes it.
    if (matched < patternLength && byte == pattern[matched]) {
      ++matched;
    } else {
      matched = (patternLength > 0 && byte == pattern[0]) ? 1 : 0;
    }
    // An empty pattern matches after the first byte read, which is returned.
    if (matched == patternLength) {
      *found = true;
      return stored;
    }
    if (!IsOpened()) break;
  }
  *found = matched == patternLength;
  return stored;
}

// Repeats a transfer of the remaining bytes until all are done, the limit
// passes, a transfer fails or the port closes.
template <typename Transfer>
int32_t KxIO::TransferFully(int32_t count, uint32_t timeout, Transfer transfer) {
  if (!IsOpened()) return 0;
  const SecondLimit limit(timeout);
  int32_t total = 0;
  while (total < count && !limit.Passed()) {
    const int32_t r = transfer(total, count - total);
    if (r < 0) return r;
    total += r;
    if (!IsOpened()) return total;
  }
  return total;
}

int32_t KxIO::ReadFully(uint8_t *buffer, int32_t count, uint32_t timeout) {
  // A null buffer fails only on an open port; when closed, it reports 0 like any closed transfer.
  if (buffer == nullptr && count > 0) return IsOpened() ? -1 : 0;
  return TransferFully(count, timeout, [&](int32_t done, int32_t left) {
    return Read(buffer + done, left, timeout);
  });
}

int32_t KxIO::WriteFully(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  if (bytes == nullptr && count > 0) return IsOpened() ? -1 : 0;
  return TransferFully(count, timeout, [&](int32_t done, int32_t left) {
    return Write(bytes + done, left, timeout);
  });
}

int32_t KxIO::WriteAndWaitByte(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  DiscardReceived();
  const SecondLimit limit(timeout);
  while (IsOpened() && !limit.Passed()) {
    const int32_t w = Write(bytes, count, timeout);
    if (w < 0) return w;
    if (w != count) break;
    uint8_t byte = 0;
    // Each attempt waits one second for the reply whatever the timeout; when none came, the whole
    // command is written again.
    const int32_t r = Read(&byte, 1, 1000);
    if (r < 0) return r;
    if (r == 1) return byte;
  }
  return -1;
}

int32_t KxIO::WriteThenRead(const uint8_t *bytes, int32_t count, uint8_t *reply, int32_t replyCount,
                            uint32_t timeout) {
  DiscardReceived();
  const int32_t w = Write(bytes, count, timeout);
  if (w < 0) return w;
  if (w != count) return -1;
  return ReadFully(reply, replyCount, timeout);
}

}  // namespace morvane
