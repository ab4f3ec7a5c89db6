// Flash files carry their address in their name: "(1A0000)gb2312.bin".
#pragma once

#include <QString>

#include <cstdint>

// The address text of a file name: its base name (up to the first ".")
// less its first character, up to the first ")".
QString flashAddressText(const QString &path);
// That text read as hexadecimal (an optional "0x" prefix) in the signed
// 32-bit range; 0 when it is no number.
uint32_t flashAddressFromFileName(const QString &path);
