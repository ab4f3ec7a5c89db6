#pragma once
#include <cstdint>

namespace morvane {

// The hardware settings record: words 0 to 13 flag which settings are
// present, words 14 to 29 hold their values. Only the print speed has an
// operation; the meaning of the other words is the printer's.
struct KxHardwareSettings {
  static constexpr int kWords = 30;
  static constexpr int kPrintSpeedFlag = 8;
  static constexpr int kPrintSpeedValue = 24;
  int32_t words[kWords] = {};
};

// 1F 53, the presence mask, four zero bytes, the count 13 (hex) of value
// bytes, the 19 value bytes and their XOR: 2 + 4 + 4 + 1 + 19 + 1 = 31.
constexpr int kHardwareSettingsPacketSize = 31;
void SerialiseHardwareSettings(const KxHardwareSettings &settings,
                               uint8_t out[kHardwareSettingsPacketSize]);

}  // namespace morvane
