#pragma once
#include <atomic>
#include <string>

#include "io/KxDeviceIO_posix.h"
#include "io/transports/KxComIO.h"

namespace morvane {

// A serial port on a terminal device: raw line, any rate (termios2), DTR and
// RTS held inactive, exclusive use.
class KxComIO_posix : public KxDeviceIO_posix, public KxComIO {
 public:
  using KxComIO::Open;
  // name is a device path; a name without '/' is looked for in the device
  // folder (so "ttyUSB0" works). Three attempts, 500 ms apart.
  bool Open(const char *name, int32_t baudRate, int32_t dataBits, int32_t parity, int32_t stopBits,
            int32_t flowControl) override;
  bool SetBaudRate(int32_t baudRate) override;

  // Waits up to timeout for input, then reads what the line holds (at most
  // count); 0 when nothing came. A line that cannot be asked any more (the
  // device went) marks the port faulted.
  int32_t BaseRead(uint8_t *buffer, int32_t count, uint32_t timeout) override;
  // Bounded as well by the line's own write time-out: 2000 ms plus the
  // per-byte time computed at open.
  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) override;
  void BaseClose() override;

  static std::string DevicePathFor(const char *name);

 private:
  static constexpr int kOpenAttempts = 3;
  static constexpr uint32_t kOpenPauseMs = 500;

  bool Configure(int32_t baudRate, int32_t dataBits, int32_t parity, int32_t stopBits,
                 int32_t flowControl);

  std::atomic<uint32_t> writeMsPerByte_{0};
};

}  // namespace morvane
