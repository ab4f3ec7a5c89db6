/*
 * Drives a serial port on a POSIX terminal device through the serial_line_posix helpers. Open
 * resolves the path and retries an exclusive open, then attaches the descriptor and configures the
 * line. It then records the per-byte write time and reports the port opened with the largest chunk
 * size. Every device access goes through a KxDescriptor_posix::Use guard. Reads wait for input and
 * take only what the line holds; writes are capped by the line's write time-out. Close releases
 * exclusive use before the base close.
 */
#include "io/transports/KxComIO_posix.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/transports/KxComSettings.h"
#include "io/transports/serial_line_posix.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/sysfs.h"

namespace morvane {

using Ready = KxDescriptor_posix::Ready;

std::string KxComIO_posix::DevicePathFor(const char *name) {
  // A name containing '/' is taken as a path, for example "/dev/ttyS0" unchanged. "ttyUSB0"
  // becomes DevRoot() + "/ttyUSB0".
  if (std::strchr(name, '/') != nullptr) return name;
  return DevRoot() + "/" + name;
}

bool KxComIO_posix::Open(const char *name, int32_t baudRate, int32_t dataBits, int32_t parity,
                         int32_t stopBits, int32_t flowControl) {
  ResetState();
  if (name == nullptr) return false;
  const std::string path = DevicePathFor(name);
  int fd = -1;
  // The pause also follows the last failed attempt, so a device that never opens costs about 3 ×
  // 500 = 1500 ms before false.
  for (int attempt = 0; attempt < kOpenAttempts && fd < 0; ++attempt) {
    fd = OpenExclusive(path, O_RDWR);
    if (fd < 0) SleepMs(kOpenPauseMs);
  }
  if (fd < 0 || !AttachDevice(fd)) return false;
  // A refused configuration closes the attached descriptor through BaseClose, which also clears
  // exclusive use.
  if (!Configure(baudRate, dataBits, parity, stopBits, flowControl)) {
    BaseClose();
    return false;
  }
  // Example at 9600 baud: 9600/10 + 1 = 961, 1000/961 = 1, and 1 + 1 = 2 ms per byte. The value is
  // stored before the port is reported open.
  writeMsPerByte_.store(KxComSettings::WriteMsPerByte(baudRate));
  return ReportOpened(KxThreadIO::kMaxChunk);
}

bool KxComIO_posix::Configure(int32_t baudRate, int32_t dataBits, int32_t parity, int32_t stopBits,
                              int32_t flowControl) {
  KxDescriptor_posix::Use use(Device());
  if (!use) return false;
  // Root may open a terminal that another has made exclusive; the lock taken
  // at open stops our own users in every case.
  SerialLineSetExclusive(use.Fd(), true);
  // The result of setting exclusive use is ignored. Normalized replaces out-of-range values before
  // they reach the line.
  const KxComSettings settings =
      KxComSettings::Normalized(baudRate, dataBits, parity, stopBits, flowControl);
  if (!SerialLineApply(use.Fd(), settings)) {
    DebugPrint("serial line settings refused on %d baud", static_cast<int>(baudRate));
    return false;
  }
  // The flush comes last, after the modem lines are dropped, and its result decides whether the
  // open succeeds.
  SerialLineDropModemLines(use.Fd());
  return SerialLineFlush(use.Fd());
}

bool KxComIO_posix::SetBaudRate(int32_t baudRate) {
  KxDescriptor_posix::Use use(Device());
  // Only the line rate changes: writeMsPerByte_ keeps the value computed from the rate at open, so
  // write time-outs still follow that rate.
  return IsOpened() && use && SerialLineSetRate(use.Fd(), baudRate);
}

int32_t KxComIO_posix::BaseRead(uint8_t *buffer, int32_t count, uint32_t timeout) {
  int32_t waiting = 0;
  {
    KxDescriptor_posix::Use use(Device());
    // With no usable device the base read is tried instead.
    if (!use) return AsyncFileIOBase_posix::BaseRead(buffer, count, timeout);
    const Ready ready = use.Wait(POLLIN, NowMs() + timeout);
    // A close waking the wait and a plain time-out both read as "nothing came".
    if (ready == Ready::kWoken || ready == Ready::kTimedOut) return 0;
    if (ready == Ready::kFailed || !SerialLineQueued(use.Fd(), &waiting)) {
      DebugPrint("serial line status failed: errno %d", errno);
      SetFaulted(true);
      return 0;
    }
    if (waiting == 0) {
      // Readable yet empty: keep the receive thread from spinning.
      SleepMs(1);
      return 0;
    }
  }
  // The Use scope has ended before this read. Reading at most the queued count keeps the base read
  // from waiting for more: 5 bytes queued with count 64 reads 5.
  return AsyncFileIOBase_posix::BaseRead(buffer, std::min(waiting, count), timeout);
}

int32_t KxComIO_posix::BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  // Example at 9600 baud writing 100 bytes: 2000 + 2 × 100 = 2200 ms, so a caller timeout of 5000
  // is cut to 2200. A negative count adds nothing, and 64-bit arithmetic keeps the product from
  // wrapping.
  const uint64_t lineTimeout =
      KxComSettings::kWriteConstantMs + static_cast<uint64_t>(writeMsPerByte_.load()) *
                                            static_cast<uint64_t>(std::max<int32_t>(count, 0));
  return AsyncFileIOBase_posix::BaseWrite(
      bytes, count, static_cast<uint32_t>(std::min<uint64_t>(timeout, lineTimeout)));
}

void KxComIO_posix::BaseClose() {
  {
    KxDescriptor_posix::Use use(Device());
    // Left set, it would outlive us on a terminal that stays allocated (the
    // far side of a pseudo-terminal) and refuse the next user's open.
    if (use) SerialLineSetExclusive(use.Fd(), false);
  }
  AsyncFileIOBase_posix::BaseClose();
}

}  // namespace morvane
