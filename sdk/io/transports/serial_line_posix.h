#pragma once
#include <cstdint>

#include "io/transports/KxComSettings.h"

// The line control of a terminal device. The kernel's termios2 interface,
// which takes any rate, lives in serial_line_posix.cpp alone: its header
// cannot share a file with <termios.h>.
namespace morvane {

// The termios2 fields that the serial settings decide.
struct KxSerialLineFlags {
  uint32_t iflag = 0, oflag = 0, lflag = 0, cflag = 0;
  uint32_t ispeed = 0, ospeed = 0;
  uint8_t vmin = 0, vtime = 0, vstart = 0, vstop = 0;
};

// A raw binary line with the given (already normalised) settings at any
// rate. False when they have no Linux form: a rate not above 0, 4 data bits.
// One and a half stop bits become two; DSR flow control becomes none.
bool SerialLineCompose(const KxComSettings &settings, KxSerialLineFlags *flags);
// Applies the composed settings; false when the device refuses them.
bool SerialLineApply(int fd, const KxComSettings &settings);
// Replaces the rate and keeps every other setting.
bool SerialLineSetRate(int fd, int32_t baudRate);
// The fields in force (through a pseudo-terminal's master: its slave's).
bool SerialLineFlagsOf(int fd, KxSerialLineFlags *flags);
// Drops DTR and RTS; a device without modem lines (a pseudo-terminal)
// refuses it, which is harmless.
void SerialLineDropModemLines(int fd);
// Discards both directions' queued bytes.
bool SerialLineFlush(int fd);
// Refuses (or allows again) further opens of the terminal.
bool SerialLineSetExclusive(int fd, bool exclusive);
// Bytes waiting in the input queue.
bool SerialLineQueued(int fd, int32_t *count);

}  // namespace morvane
