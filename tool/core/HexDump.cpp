/*
 * Builds the dump byte by byte. Every 16th byte starts a line with its address, and the end of a
 * line or of the input adds the same bytes as characters.
 */
#include "HexDump.h"

QString hexDump(const QByteArray &bytes, uint32_t address) {
  QString text;
  const int count = bytes.size();
  for (int i = 0; i < count; ++i) {
    if (i % 16 == 0) {
      const uint32_t at = address + static_cast<uint32_t>(i);
      text += QString::asprintf("%04X-%04X  ", at >> 16, at & 0xFFFF);
    }
    text += QString::asprintf("%02X", static_cast<uint8_t>(bytes.at(i)));
    if (i % 16 != 15 && i != count - 1) {
      text += QLatin1Char(' ');
      continue;
    }
    text += QLatin1String("  ");
    // The character column starts at the line's first byte: for i = 20, the last byte of a 21-byte
    // input, it covers bytes 16 to 20.
    for (int j = i - i % 16; j <= i; ++j) {
      const uint8_t byte = static_cast<uint8_t>(bytes.at(j));
      text += byte >= 0x20 && byte <= 0x7F ? QChar(byte) : QChar(' ');
    }
    text += QLatin1Char('\n');
  }
  return text;
}
