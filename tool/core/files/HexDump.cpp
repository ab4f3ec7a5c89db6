/*
 * Formats bytes as dump text in pieces of up to 4096 lines, reusing one buffer sized for a full
 * piece. hexDump gathers the pieces into one string.
 */
#include "HexDump.h"

#include <algorithm>

namespace {

constexpr int kBytesPerLine = 16;
// Lines a piece holds: about 300 KB of text.
constexpr int kLinesPerPiece = 4096;

// "0001-2340  " + n * "41 " less one blank + "  " + n characters + "\n"
constexpr int lineLength(int n) { return 11 + 3 * n - 1 + 2 + n + 1; }

// Masks the low four bits, so any shifted value indexes the 16 digits.
char hexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

// Writes the lines of count bytes from data, the first read at address;
// returns the end of what it wrote.
char *writeLines(const uint8_t *data, int count, uint32_t address, char *out) {
  for (int line = 0; line < count; line += kBytesPerLine) {
    const uint32_t at = address + static_cast<uint32_t>(line);
    // Shifts 28 down to 16 give the high half's four digits and 12 down to 0 the low half's:
    // 0x12340 becomes "0001-2340".
    for (int shift = 28; shift >= 16; shift -= 4) *out++ = hexDigit(at >> shift);
    *out++ = '-';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = hexDigit(at >> shift);
    *out++ = ' ';
    *out++ = ' ';
    // n is below 16 only on a final partial line. That line is not padded, so its characters start
    // further left.
    const int n = std::min(kBytesPerLine, count - line);
    for (int i = 0; i < n; ++i) {
      if (i > 0) *out++ = ' ';
      *out++ = hexDigit(data[line + i] >> 4);
      *out++ = hexDigit(data[line + i]);
    }
    *out++ = ' ';
    *out++ = ' ';
    for (int i = 0; i < n; ++i) {
      // 0x7F is written as itself too, along with 0x20..0x7E.
      const uint8_t byte = data[line + i];
      *out++ = byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : ' ';
    }
    *out++ = '\n';
  }
  return out;
}

}  // namespace

void hexDumpInPieces(const QByteArray &bytes, uint32_t address,
                     const std::function<void(const QByteArray &piece)> &write) {
  const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
  constexpr int kPieceBytes = kLinesPerPiece * kBytesPerLine;
  // lineLength(16) = 11 + 47 + 2 + 16 + 1 = 77, so a full piece is 4096 × 77 = 315392 bytes.
  // Shorter last lines always fit.
  QByteArray piece(kLinesPerPiece * lineLength(kBytesPerLine), '\0');
  // With no bytes the loop never runs and write is never called.
  for (int start = 0; start < bytes.size(); start += kPieceBytes) {
    const int count = std::min(kPieceBytes, bytes.size() - start);
    char *begin = piece.data();
    const char *end =
        writeLines(data + start, count, address + static_cast<uint32_t>(start), begin);
    // fromRawData does not copy, and the next piece overwrites the same buffer.
    write(QByteArray::fromRawData(begin, static_cast<int>(end - begin)));
  }
}

QString hexDump(const QByteArray &bytes, uint32_t address) {
  QByteArray text;
  hexDumpInPieces(bytes, address, [&text](const QByteArray &piece) { text.append(piece); });
  return QString::fromLatin1(text);
}
