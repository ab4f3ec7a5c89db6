#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "io/KxIOHolder.h"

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
    return count >= 0 && Write(bytes, count, static_cast<uint32_t>(DefaultWriteTimeout())) == count;
  }
  bool WriteCommand(std::initializer_list<uint8_t> bytes) {
    return WriteCommand(bytes.begin(), static_cast<int32_t>(bytes.size()));
  }
  // A built command (bytes or text) longer than one write can carry is
  // refused whole.
  template <typename Bytes>
  bool WriteCommand(const Bytes &bytes) {
    return bytes.size() <= INT32_MAX &&
           WriteCommand(reinterpret_cast<const uint8_t *>(bytes.data()),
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
