// The tool's dump of flash contents: 16 bytes a line behind their address,
// then the same bytes as characters.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// "0001-2340  41 42 0A  AB \n" for the bytes 41 42 0A read at 0x12340:
// address as "%04X-%04X" of its two halves, bytes in upper-case hex, and
// bytes 0x20..0x7F as themselves (others as blanks). Empty for no bytes.
QString hexDump(const QByteArray &bytes, uint32_t address);
