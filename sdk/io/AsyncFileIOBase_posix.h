#pragma once
#include "io/KxDescriptor_posix.h"
#include "io/KxThreadIO.h"

namespace morvane {

// Timed, cancellable reads and writes on a device descriptor (serial,
// parallel and USB ports). The concrete ports open the device, hand the
// descriptor to AttachDevice, report opened and start the receive thread.
class AsyncFileIOBase_posix : public virtual KxThreadIO {
 public:
  // Stops the receive thread (a pending read ends at once), then closes the
  // device.
  void BaseClose() override;
  // Writes until every byte is out, the time-out passes (a short write, 0
  // when nothing went), write cancel is set or the port closes (-1).
  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) override;
  // Waits without a time limit for at least one byte. Ends with 0 on cancel;
  // on close or a device failure (a hang-up included) it marks the port
  // faulted and returns -1.
  int32_t BaseRead(uint8_t *buffer, int32_t count, uint32_t timeout) override;

 protected:
  // Takes ownership of an open device descriptor; false (closed) on failure.
  bool AttachDevice(int fd) { return device_.Adopt(fd); }
  // For line settings; valid while the port is open.
  KxDescriptor_posix &Device() { return device_; }

 private:
  int32_t FailRead(const char *format, int value);

  KxDescriptor_posix device_;
};

}  // namespace morvane
