/*
 * Encodes label-mode commands, in which the printer composes a page from items placed at absolute
 * dot positions, and sends each command with one KxPrinter write. Fixed-field commands go through
 * WriteCommand, text and symbol items through WriteWithData, and pictures are assembled in a
 * KxCommandBuilder inside a WriteBuilt callback, either raw or JBIG-encoded. Two-byte fields go
 * low byte first. No state is kept between calls, so the order of page, draw and print commands is
 * up to the caller.
 */
#include "printer/KxLabelPrinter.h"

#include <vector>

#include "imaging/KxJbig.h"
#include "printer/KxCommandBuilder.h"

namespace morvane {

// The 1 and 0 after 'L' are a parameter length of one byte, low byte first. DisableLabelMode sends
// the same command with the byte 0 where this sends the character '1'.
bool KxLabelPrinter::EnableLabelMode() { return WriteCommand({kUs, '(', 'L', 1, 0, '1'}); }

bool KxLabelPrinter::DisableLabelMode() { return WriteCommand({kUs, '(', 'L', 1, 0, 0}); }

bool KxLabelPrinter::CalibrateLabel() { return WriteCommand({kUs, 'c'}); }

bool KxLabelPrinter::FeedLabel() { return WriteCommand({kSub, 0x0C, '0'}); }

// A width of 576 dots goes out as 0x40, 0x02. Only rotation is cut to a single byte.
bool KxLabelPrinter::PageBegin(int x, int y, int width, int height, int rotation) {
  return WriteCommand({kSub, '[', 1, Low(x), High(x), Low(y), High(y), Low(width), High(width),
                       Low(height), High(height), Byte(rotation)});
}

bool KxLabelPrinter::PagePrint(int copies) { return WriteCommand({kSub, 'O', 1, Byte(copies)}); }

// Font and style take two bytes each, while the symbol commands below cut their parameters to one
// byte.
bool KxLabelPrinter::DrawText(int x, int y, int font, int style, std::string_view text) {
  return WriteWithData({kSub, 'T', 1, Low(x), High(x), Low(y), High(y), Low(font), High(font),
                        Low(style), High(style)},
                       text);
}

bool KxLabelPrinter::DrawBarcode(int x, int y, const KxLabelBarcode &b, std::string_view data) {
  return WriteWithData({kSub, '0', 0, Low(x), High(x), Low(y), High(y), Byte(b.symbology),
                        Byte(b.b5), Byte(b.b6), Byte(b.b7)},
                       data);
}

bool KxLabelPrinter::DrawQrCode(int x, int y, const KxLabelQrCode &q, std::string_view data) {
  // Selector 0 after '1' marks the QR form of the command that DrawPdf417 sends with selector 1.
  // Two parameters come before the position and two after it.
  return WriteWithData({kSub, '1', 0, Byte(q.q3), Byte(q.q4), Low(x), High(x), Low(y), High(y),
                        Byte(q.q5), Byte(q.q6)},
                       data);
}

// The printer takes the fourth and fifth arguments the other way round.
bool KxLabelPrinter::DrawPdf417(int x, int y, const KxLabelPdf417 &d, std::string_view data) {
  return WriteWithData({kSub, '1', 1, Byte(d.d3), Byte(d.d5), Byte(d.d4), Low(x), High(x), Low(y),
                        High(y), Byte(d.d6), Byte(d.d7)},
                       data);
}

bool KxLabelPrinter::DrawLine(int x1, int y1, int x2, int y2, int width, int colour) {
  return WriteCommand({kSub, '\\', 1, Low(x1), High(x1), Low(y1), High(y1), Low(x2), High(x2),
                       Low(y2), High(y2), Low(width), High(width), Byte(colour)});
}

bool KxLabelPrinter::DrawRect(int x, int y, int width, int height, int colour) {
  // The command carries a far corner rather than a size: x 10 with width 100 gives an x2 of 110.
  const int x2 = Sum16(x, width), y2 = Sum16(y, height);
  return WriteCommand({kSub, '*', 0, Low(x), High(x), Low(y), High(y), Low(x2), High(x2), Low(y2),
                       High(y2), Byte(colour)});
}

bool KxLabelPrinter::DrawBox(int x, int y, int width, int height, int border, int colour) {
  const int x2 = Sum16(x, width), y2 = Sum16(y, height);
  return WriteCommand({kSub, '&', 1, Low(x), High(x), Low(y), High(y), Low(x2), High(x2), Low(y2),
                       High(y2), Low(border), High(border), Byte(colour)});
}

bool KxLabelPrinter::DrawPicture(int x, int y, const KxRaster &raster, int compression) {
  // Despite its name, rowBytes is the size of the whole raster. For example, 48 bytes a row and
  // 100 rows give 4800 bytes and a width of 384 dots.
  const size_t rowBytes = static_cast<size_t>(raster.bytesPerRow) * raster.height;
  const size_t widthDots = static_cast<size_t>(raster.bytesPerRow) * 8;
  return WriteBuilt([&](std::vector<uint8_t> &out) {
    KxCommandBuilder command;
    switch (compression) {
      case kLabelPictureUncompressed:
        // Thirteen bytes besides the rows: seven fixed bytes, two 16-bit counts and two zeros.
        command.Reserve(13 + rowBytes);
        command.Bytes({kSub, '!', 1, Low(x), High(x), Low(y), High(y)})
            .CountLe16(widthDots)
            .CountLe16(raster.height)
            .Zeros(2)
            .Data(raster.bytes.data(), rowBytes);
        break;
      case kLabelPictureJbig: {
        // One entity for the whole picture, however tall: the length field
        // has 32 bits.
        const std::vector<uint8_t> entity =
            EncodeJbigBand(raster.bytes.data(), raster.bytesPerRow, raster.height);
        // Fifteen bytes besides the entity: seven fixed bytes, two 16-bit counts and the 32-bit
        // entity length. The selector 0xFF, in place of the uncompressed form's 1, marks the JBIG
        // form.
        command.Reserve(15 + entity.size());
        command.Bytes({kSub, '!', 0xFF, Low(x), High(x), Low(y), High(y)})
            .CountLe16(widthDots)
            .CountLe16(raster.height)
            .CountLe32(entity.size())
            .Data(entity.data(), entity.size());
        break;
      }
      default:
        // Any other value, 1 included, returns false from the callback before any byte is built.
        RecordReason("picture compression %d: label mode takes 0 (none) or 2 (JBIG)", compression);
        return false;
    }
    return command.Take(out);
  });
}

bool KxLabelPrinter::WriteWithData(std::initializer_list<uint8_t> head, std::string_view data) {
  return WriteBuilt([&](std::vector<uint8_t> &out) {
    // One byte beyond the head and the data is reserved for the terminating zero. Empty data still
    // sends the head and that zero.
    return KxCommandBuilder(head.size() + data.size() + 1)
        .Bytes(head)
        .Data(data.data(), data.size())
        .Zeros(1)
        .Take(out);
  });
}

}  // namespace morvane
