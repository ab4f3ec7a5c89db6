// Flash files carry their address in their name: "(1A0000)gb2312.bin".
#pragma once

#include <QString>

#include <cstdint>

// The address text of a file name: its base name (up to the first ".")
// less its first character, up to the first ")".
QString flashAddressText(const QString &path);
// Hexadecimal (an optional "0x" prefix) in the signed 32-bit range, as
// file names and the window's tables write commands and addresses; 0 when
// the text is no such number.
uint32_t flashHexNumber(const QString &text);
// The address text of a file name read as such a number.
uint32_t flashAddressFromFileName(const QString &path);
// The address of a config board's program file named without one: test
// programs ("ForFlashTest") at 0x100000, boot loaders ("boot") at 0x40000,
// the application at 0x200000; letter case ignored.
uint32_t programAddressFromFileName(const QString &path);
