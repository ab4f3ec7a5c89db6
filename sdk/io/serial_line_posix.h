#pragma once
#include <cstdint>

#include "io/KxComSettings.h"

// The line control of a terminal device. The kernel's termios2 interface,
// which takes any rate, lives in serial_line_posix.cpp alone: its header
// cannot share a file with <termios.h>.
namespace morvane {

// Raw binary line with the given (already normalised) settings, any rate.
// False when the device refuses them or they have no Linux form (4 data
// bits). One and a half stop bits become two; DSR flow control becomes none.
bool SerialLineApply(int fd, const KxComSettings &settings);
// Replaces the rate and keeps every other setting.
bool SerialLineSetRate(int fd, int32_t baudRate);
// The settings in force, in the encodings of KxComSettings.
bool SerialLineRead(int fd, KxComSettings *settings);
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
