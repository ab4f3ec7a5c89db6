#pragma once
#include <cstdint>

namespace morvane {

// Why the last failing call of this thread failed. A refusal records its
// reason where it happens: the text is kept, per thread, until the next
// failure replaces it (a successful call leaves it alone, as libusb's and
// zint's error texts do), and the same line goes to the debug channel.
// Inside an export the text starts with the export's name.
void RecordReason(const char *format, ...) __attribute__((format(printf, 1, 2)));

// RecordReason for a refusal that returns false, in one line.
bool Refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));

// This thread's last reason; "" before the first failure. Valid until the
// thread's next failure.
const char *LastReason();

// How many reasons this thread has recorded: a frame compares it before and
// after a call to see whether a failure already told why.
uint64_t ReasonCount();

// Names the export running on this thread for the reasons recorded inside
// it; an export called from inside another is named by the outer one, the
// call the caller made.
class KxReasonScope {
 public:
  explicit KxReasonScope(const char *exportName);
  ~KxReasonScope();
  KxReasonScope(const KxReasonScope &) = delete;
  KxReasonScope &operator=(const KxReasonScope &) = delete;

 private:
  const char *outer_;
};

// Holds back the reasons of calls whose failure is not the caller's, such
// as a measure that falls back to a default, while it lives.
class KxQuietReasons {
 public:
  KxQuietReasons();
  ~KxQuietReasons();
  KxQuietReasons(const KxQuietReasons &) = delete;
  KxQuietReasons &operator=(const KxQuietReasons &) = delete;

 private:
  bool outer_;
};

}  // namespace morvane
