#pragma once
#include <atomic>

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
    return Write(bytes, count, static_cast<uint32_t>(DefaultWriteTimeout())) == count;
  }

 private:
  std::atomic<int32_t> defaultWriteTimeout_{kConstructedWriteTimeout};
};

// Receipt (ESC/POS) commands.
class KxPosPrinter : public KxPrinter {};

// Label commands.
class KxLabelPrinter : public KxPrinter {};

// Writes the hardware settings packet.
class KxIOSettingPackage : public KxIOHolder {};

}  // namespace morvane
