#pragma once
#include <cstdint>

namespace morvane {

// Serial line settings in the encodings the serial open takes: data bits
// 4-8; parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one,
// 1 one and a half, 2 two; flow control 0 none, 1 XON/XOFF, 2 CTS, 3 DSR.
struct KxComSettings {
  int32_t baudRate = 9600;
  int32_t dataBits = 8;
  int32_t parity = 0;
  int32_t stopBits = 0;
  int32_t flowControl = 0;

  // Out-of-range values fall back to 8 data bits, no parity, one stop bit
  // and no flow control; the rate is kept.
  static KxComSettings Normalized(int32_t baudRate, int32_t dataBits, int32_t parity,
                                  int32_t stopBits, int32_t flowControl) {
    KxComSettings s;
    s.baudRate = baudRate;
    s.dataBits = dataBits >= 4 && dataBits <= 8 ? dataBits : 8;
    s.parity = parity >= 0 && parity <= 4 ? parity : 0;
    s.stopBits = stopBits >= 0 && stopBits <= 2 ? stopBits : 0;
    s.flowControl = flowControl >= 1 && flowControl <= 3 ? flowControl : 0;
    return s;
  }

  // Driver write time-out: 2000 ms plus this many per byte, from the time
  // one 10-bit character takes at the rate, rounded up.
  static uint32_t WriteMsPerByte(int32_t baudRate) {
    return baudRate > 0 ? 1000u / (static_cast<uint32_t>(baudRate) / 10u + 1u) + 1u : 0u;
  }
  static constexpr uint32_t kWriteConstantMs = 2000;
};

}  // namespace morvane
