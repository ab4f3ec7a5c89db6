// The tool's dump of flash contents: 16 bytes a line behind their address,
// then the same bytes as characters.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// "0001-2340  41 42 0A  AB \n" for the bytes 41 42 0A read at 0x12340:
// address as "%04X-%04X" of its two halves, bytes in upper-case hex, and
// bytes 0x20..0x7F as themselves (others as blanks). Empty for no bytes.
QString hexDump(const QByteArray &bytes, uint32_t address);

// The same text (all ASCII) in pieces of whole lines, each handed to write
// as soon as it is made and valid only during that call: the dump of a
// large read is about five times its size, and is never held whole.
void hexDumpInPieces(const QByteArray &bytes, uint32_t address,
                     const std::function<void(const QByteArray &piece)> &write);
