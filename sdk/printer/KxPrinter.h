#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "io/KxIOHolder.h"
#include "platform/last_error.h"

namespace morvane {

// Common base of the receipt and label encoders: the port they write to and
// the time-out of every command write.
class KxPrinter : public KxIOHolder {
 public:
  static constexpr int32_t kConstructedWriteTimeout = 600000;
  static constexpr int32_t kOpenedWriteTimeout = 3600000;

  int32_t DefaultWriteTimeout() const { return defaultWriteTimeout_.load(); }
  void SetDefaultWriteTimeout(int32_t ms) { defaultWriteTimeout_.store(ms); }

  // One write of a whole command with the default time-out; true only when
  // every byte went out.
  bool WriteCommand(const uint8_t *bytes, int32_t count) {
    if (count < 0) return false;
    const int32_t written = Write(bytes, count, static_cast<uint32_t>(DefaultWriteTimeout()));
    // A failed write told why already; a short one is told here.
    if (written >= 0 && written != count)
      RecordReason("write: %d of %d bytes went out (%s)", written, count,
                   IsOpened() ? "the port took no more within the time-out" : "the port closed");
    if (written < 0 && GetIO() == nullptr) RecordReason("write: no port");
    return written == count;
  }
  bool WriteCommand(std::initializer_list<uint8_t> bytes) {
    return WriteCommand(bytes.begin(), static_cast<int32_t>(bytes.size()));
  }
  // A built command (bytes or text) longer than one write can carry is
  // refused whole.
  template <typename Bytes>
  bool WriteCommand(const Bytes &bytes) {
    if (bytes.size() > INT32_MAX) {
      RecordReason("command of %zu bytes: one write carries at most %d", bytes.size(), INT32_MAX);
      return false;
    }
    return WriteCommand(reinterpret_cast<const uint8_t *>(bytes.data()),
                        static_cast<int32_t>(bytes.size()));
  }
  // A command built whole, then written once; a build that refuses
  // (false) writes nothing.
  template <typename Build>
  bool WriteBuilt(Build build) {
    std::vector<uint8_t> command;
    return build(command) && WriteCommand(command);
  }

 private:
  std::atomic<int32_t> defaultWriteTimeout_{kConstructedWriteTimeout};
};

}  // namespace morvane
