// Label mode: one table of calls and the writes they make, the calls that
// refuse their arguments, the barcode's two writes, pictures in both forms
// (the JBIG image decoded back by JBIG-KIT's own tool), bad handles, and a
// label through a file and a serial line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "imaging/KxRaster.h"
#include "morvane.h"
#include "support/picture_test_util.h"
#include "support/receipt_test_util.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/jbig_tools.h"
#include "support/pty_pair.h"

using namespace morvane;
using namespace receipt_test;
using morvane::testing_support::Pattern;
using morvane::testing_support::ReadFileText;
using morvane::testing_support::ScratchDir;
using morvane::testing_support::Text;
using morvane::testing_support::ToolDecode;

namespace {

// Checks the label-mode calls of the morvane API by the exact bytes each one writes. Two tables
// drive most of it: one pairs each call and its argument edges with the writes it must make, and
// the other lists calls that must return 0 and write nothing. ExpectRows runs both tables against
// one recorded port, and the bad-handle test reruns the first table against handles that must
// fail. The picture tests build their rows in the test and compare them with the uncompressed
// raster and with the JBIG payload after an outside tool decodes it. One full label is recorded
// once, and the same bytes are then expected from a file and from a pseudo-terminal serial line.
const unsigned char *Unsigned(const char *text) {
  return reinterpret_cast<const unsigned char *>(text);
}

// Every command once, and the edges of their arguments.
const std::vector<Row> &CommandRows() {
  // The table is built on the first call and reused by both tests that read it. The expected bytes
  // show the packing: 16-bit fields go low byte first and keep only their low 16 bits, and byte
  // fields keep their low 8 bits. So 0x12345 gives 45 23, -1 gives FF FF, 576 gives 40 02, and 300
  // copies give 2C. A rectangle or box sends its far corner as x+w and y+h: 10+100 gives 6E and
  // 20+50 gives 46. In row 24, 65000+1000=66000 is cut to D0 01. In row 25, INT_MAX+1 gives 00 00
  // and INT_MIN-1 gives FF FF, so the sums are taken in a type wider than int.
  static const std::vector<Row> rows = {
      /*  0 */ {"enable", MV_Label_EnableLabelMode, 1, {Hex("1F 28 4C 01 00 31")}},
      /*  1 */ {"disable", MV_Label_DisableLabelMode, 1, {Hex("1F 28 4C 01 00 00")}},
      /*  2 */ {"calibrate", MV_Label_CalibrateLabel, 1, {Hex("1F 63")}},
      /*  3 */ {"feed", MV_Label_FeedLabel, 1, {Hex("1A 0C 30")}},
      /*  4 */
      {"page",
       [](MV_HANDLE h) { return MV_Label_PageBegin(h, 0, 0, 576, 400, 0); },
       1,
       {Hex("1A 5B 01 00 00 00 00 40 02 90 01 00")}},
      /*  5 */
      {"page fields cut",
       [](MV_HANDLE h) { return MV_Label_PageBegin(h, 0x12345, -1, 65536, 400, 0x1FF); },
       1,
       {Hex("1A 5B 01 45 23 FF FF 00 00 90 01 FF")}},
      /*  6 */
      {"300 copies are a byte",
       [](MV_HANDLE h) { return MV_Label_PagePrint(h, 300); },
       1,
       {Hex("1A 4F 01 2C")}},
      /*  7 */
      {"text",
       [](MV_HANDLE h) { return MV_Label_DrawText(h, 8, 16, 24, 0, "AB"); },
       1,
       {Hex("1A 54 01 08 00 10 00 18 00 00 00 41 42 00")}},
      /*  8 */
      {"no bytes of text",
       [](MV_HANDLE h) { return MV_Label_DrawTextInBytes(h, 1, 2, 3, 4, nullptr, 0); },
       1,
       {Hex("1A 54 01 01 00 02 00 03 00 04 00 00")}},
      /*  9 */
      {"bytes with a zero",
       [](MV_HANDLE h) {
         // The length of 3 lets the embedded zero through as a data byte, and the expected bytes
         // end with one more 00. The value 0x10003 is cut to 03 00 and -4 becomes FC FF. The null
         // pointer with length 0 in row 8 is accepted and writes only the closing 00.
         return MV_Label_DrawTextInBytes(h, 1, 2, 0x10003, -4, Unsigned("a\0b"), 3);
       },
       1,
       {Hex("1A 54 01 01 00 02 00 03 00 FC FF 61 00 62 00")}},
      /* 10 */
      {"UTF-8",
       [](MV_HANDLE h) { return MV_Label_DrawTextInUTF8(h, 0, 0, 0, 0, u"A\u4e2d"); },
       1,
       {Hex("1A 54 01 00 00 00 00 00 00 00 00 41 E4 B8 AD 00")}},
      /* 11 */
      {"GBK",
       [](MV_HANDLE h) { return MV_Label_DrawTextInGBK(h, 0, 0, 0, 0, u"\u4e2d"); },
       1,
       {Hex("1A 54 01 00 00 00 00 00 00 00 00 D6 D0 00")}},
      /* 12 */
      {"BIG5",
       [](MV_HANDLE h) { return MV_Label_DrawTextInBIG5(h, 0, 0, 0, 0, u"\u4e2d"); },
       1,
       {Hex("1A 54 01 00 00 00 00 00 00 00 00 A4 A4 00")}},
      /* 13 */
      {"SHIFT-JIS",
       [](MV_HANDLE h) { return MV_Label_DrawTextInShiftJIS(h, 0, 0, 0, 0, u"\u4e2d"); },
       1,
       {Hex("1A 54 01 00 00 00 00 00 00 00 00 92 86 00")}},
      /* 14 */
      {"EUC-KR",
       [](MV_HANDLE h) { return MV_Label_DrawTextInEUCKR(h, 0, 0, 0, 0, u"\u4e2d"); },
       1,
       {Hex("1A 54 01 00 00 00 00 00 00 00 00 F1 E9 00")}},
      /* 15 */
      {"empty wide text",
       [](MV_HANDLE h) { return MV_Label_DrawTextInGBK(h, 0, 0, 0, 0, u""); },
       1,
       {Hex("1A 54 01 00 00 00 00 00 00 00 00 00")}},
      /* 16 */
      {"barcode: its text position through the receipt encoder first",
       [](MV_HANDLE h) { return MV_Label_DrawBarcode(h, 10, 20, 73, 2, 3, 4, 5, "{B12"); },
       1,
       {Hex("1D 48 02"), Hex("1A 30 00 0A 00 14 00 49 03 04 05 7B 42 31 32 00")}},
      /* 17 */
      {"barcode bytes cut",
       [](MV_HANDLE h) { return MV_Label_DrawBarcode(h, 0, 0, 0x141, 0x103, -1, 256, 0, ""); },
       1,
       {Hex("1D 48 03"), Hex("1A 30 00 00 00 00 00 41 FF 00 00 00")}},
      /* 18 */
      {"QR",
       [](MV_HANDLE h) { return MV_Label_DrawQRCode(h, 10, 20, 1, 2, 3, 4, "AB"); },
       1,
       {Hex("1A 31 00 01 02 0A 00 14 00 03 04 41 42 00")}},
      /* 19 */
      {"QR bytes",
       [](MV_HANDLE h) {
         // A QR row puts its first two numbers before the coordinates. The PDF417 row puts the
         // value 3 ahead of 2 (01 03 02), then the coordinates, then 4 and 5. The barcode rows
         // above write the text position (2, or 0x103 cut to 03) through the receipt command 1D 48
         // first. They then send the type cut to a byte (73 is 49, 0x141 is 41), and -1 and 256
         // become FF and 00. Empty barcode text is accepted, while a null pointer is refused.
         return MV_Label_DrawQRCodeInBytes(h, 10, 20, 1, 2, 3, 4, Unsigned("A\0B"), 3);
       },
       1,
       {Hex("1A 31 00 01 02 0A 00 14 00 03 04 41 00 42 00")}},
      /* 20 */
      {"QR in UTF-8",
       [](MV_HANDLE h) { return MV_Label_DrawQRCodeInUTF8(h, 10, 20, 1, 2, 3, 4, u"\u00e9"); },
       1,
       {Hex("1A 31 00 01 02 0A 00 14 00 03 04 C3 A9 00")}},
      /* 21 */
      {"PDF417 sends d5 before d4",
       [](MV_HANDLE h) { return MV_Label_DrawPDF417Code(h, 10, 20, 1, 2, 3, 4, 5, "AB"); },
       1,
       {Hex("1A 31 01 01 03 02 0A 00 14 00 04 05 41 42 00")}},
      /* 22 */
      {"line",
       [](MV_HANDLE h) { return MV_Label_DrawLine(h, 1, 2, 3, 4, 0x10005, 1); },
       1,
       {Hex("1A 5C 01 01 00 02 00 03 00 04 00 05 00 01")}},
      /* 23 */
      {"rectangle",
       [](MV_HANDLE h) { return MV_Label_DrawRect(h, 10, 20, 100, 50, 1); },
       1,
       {Hex("1A 2A 00 0A 00 14 00 6E 00 46 00 01")}},
      /* 24 */
      {"rectangle: sums taken whole, then cut",
       [](MV_HANDLE h) { return MV_Label_DrawRect(h, 65000, -10, 1000, 5, 0x102); },
       1,
       {Hex("1A 2A 00 E8 FD F6 FF D0 01 FB FF 02")}},
      /* 25 */
      {"rectangle: a sum past the int",
       [](MV_HANDLE h) { return MV_Label_DrawRect(h, INT_MAX, INT_MIN, 1, -1, 0); },
       1,
       {Hex("1A 2A 00 FF FF 00 00 00 00 FF FF 00")}},
      /* 26 */
      {"box",
       [](MV_HANDLE h) { return MV_Label_DrawBox(h, 10, 20, 100, 50, 3, 1); },
       1,
       {Hex("1A 26 01 0A 00 14 00 6E 00 46 00 03 00 01")}},
      /* 27 */
      {"box fields cut",
       [](MV_HANDLE h) { return MV_Label_DrawBox(h, -1, 0x10000, 2, 0x1FFFF, 0x10203, 0x100); },
       1,
       {Hex("1A 26 01 FF FF 00 00 01 00 FF FF 03 02 00")}},
  };
  // Every call returns the same static vector, so the two tests that use it see the same rows.
  return rows;
}

// Calls that refuse their arguments: 0, nothing written.
const std::vector<Row> &RefusedRows() {
  // These are static so that the lambdas below can use them without capturing anything. Each row
  // keeps the form of a plain capture-less lambda.
  static const Bytes png = RampPng(40, 30);
  static const Bytes dots(8, 0xAA);
  static const std::vector<Row> rows = {
      /*  0 */ {
          "no text", [](MV_HANDLE h) { return MV_Label_DrawText(h, 0, 0, 0, 0, nullptr); }, 0, {}},
      /*  1 */
      {"negative length",
       [](MV_HANDLE h) { return MV_Label_DrawTextInBytes(h, 0, 0, 0, 0, Unsigned("x"), -1); },
       0,
       {}},
      /*  2 */
      {"length without bytes",
       [](MV_HANDLE h) { return MV_Label_DrawTextInBytes(h, 0, 0, 0, 0, nullptr, 3); },
       0,
       {}},
      /*  3 */
      {"a character GBK lacks",
       [](MV_HANDLE h) { return MV_Label_DrawTextInGBK(h, 0, 0, 0, 0, u"A\u0e01"); },
       0,
       {}},
      /*  4 */
      {"a lone surrogate",
       [](MV_HANDLE h) { return MV_Label_DrawTextInUTF8(h, 0, 0, 0, 0, u"\xD800"); },
       0,
       {}},
      /*  5 */
      {"no wide text",
       [](MV_HANDLE h) { return MV_Label_DrawTextInEUCKR(h, 0, 0, 0, 0, nullptr); },
       0,
       {}},
      /*  6 */
      {"no barcode data: not even its text position",
       [](MV_HANDLE h) { return MV_Label_DrawBarcode(h, 0, 0, 73, 2, 0, 0, 0, nullptr); },
       0,
       {}},
      /*  7 */
      {"no QR data",
       [](MV_HANDLE h) { return MV_Label_DrawQRCode(h, 0, 0, 0, 0, 0, 0, nullptr); },
       0,
       {}},
      /*  8 */
      {"negative QR length",
       [](MV_HANDLE h) {
         return MV_Label_DrawQRCodeInBytes(h, 0, 0, 0, 0, 0, 0, Unsigned("x"), -1);
       },
       0,
       {}},
      /*  9 */
      {"no QR text",
       [](MV_HANDLE h) { return MV_Label_DrawQRCodeInUTF8(h, 0, 0, 0, 0, 0, 0, nullptr); },
       0,
       {}},
      /* 10 */
      {"no PDF417 data",
       [](MV_HANDLE h) { return MV_Label_DrawPDF417Code(h, 0, 0, 0, 0, 0, 0, 0, nullptr); },
       0,
       {}},
      /* 11 */
      {"run-length pictures are not for labels",
       [](MV_HANDLE h) {
         // The length of 8 covers 8 rows at a stride of 1, so only the compression value 1 causes
         // the refusal. Value 0 is accepted as uncompressed and value 2 as JBIG elsewhere in this
         // file.
         return MV_Label_DrawImageFromPixels(h, 0, 0, dots.data(), 8, 8, 8, 1, 1, 0, 1);
       },
       0,
       {}},
      /* 12 */
      {"unknown compression",
       [](MV_HANDLE h) {
         return MV_Label_DrawImageFromPixels(h, 0, 0, dots.data(), 8, 8, 8, 1, 1, 0, 3);
       },
       0,
       {}},
      /* 13 */
      {"unknown method",
       [](MV_HANDLE h) {
         // Width 8, height 1 and stride 8 fit the 8 bytes given, so the method value 7 is the only
         // argument left to refuse.
         return MV_Label_DrawImageFromPixels(h, 0, 0, dots.data(), 8, 8, 1, 8, 3, 7, 0);
       },
       0,
       {}},
      /* 14 */
      {"pixels short of their size",
       [](MV_HANDLE h) {
         // A stride of 1 over 8 rows needs 8 bytes, one more than the 7 that are passed.
         return MV_Label_DrawImageFromPixels(h, 0, 0, dots.data(), 7, 8, 8, 1, 1, 0, 0);
       },
       0,
       {}},
      /* 15 */
      {"not a picture",
       [](MV_HANDLE h) {
         return MV_Label_DrawImageFromData(h, 0, 0, 0, 0, Unsigned("not a picture"), 13, 0, 0);
       },
       0,
       {}},
      /* 16 */
      {"no picture data",
       [](MV_HANDLE h) { return MV_Label_DrawImageFromData(h, 0, 0, 0, 0, nullptr, 10, 0, 2); },
       0,
       {}},
      /* 17 */
      {"a side that comes out 0 dots",
       [](MV_HANDLE h) {
         // Asking for a width of 1 from the 40-by-30 ramp leaves the other side at 0 dots under
         // the size rule, and the call is refused.
         return MV_Label_DrawImageFromData(h, 0, 0, 1, 0, png.data(), static_cast<int>(png.size()),
                                           0, 0);
       },
       0,
       {}},
      /* 18 */
      {"no such file",
       [](MV_HANDLE h) {
         return MV_Label_DrawImageFromFile(h, 0, 0, 0, 0, "/nonexistent.png", 0, 0);
       },
       0,
       {}},
      /* 19 */
      {"no path",
       [](MV_HANDLE h) { return MV_Label_DrawImageFromFile(h, 0, 0, 0, 0, nullptr, 0, 2); },
       0,
       {}},
  };
  return rows;
}

}  // namespace

// Both tables run through the same port. Each refused row must therefore leave nothing queued for
// the row that follows it.
TEST(LabelCommands, EachCallMakesItsWrites) {
  RecordedPort port;
  ExpectRows(port, CommandRows());
  ExpectRows(port, RefusedRows());
}

// Every call in the command table must fail on each kind of bad handle that the helper supplies.
TEST(LabelCommands, NoHandleNoPortNoCommand) {
  ForEachBadHandle([](MV_HANDLE h) { ExpectRowsFail(h, CommandRows()); });
}

// The barcode is two writes: 1 only when both went out, and the label
// command is not sent after a refused text position.
TEST(LabelCommands, TheBarcodeNeedsBothWrites) {
  ExpectEveryWriteNeeded("barcode", [](MV_HANDLE h) {
    return MV_Label_DrawBarcode(h, 10, 20, 73, 2, 3, 4, 5, "{B12");
  });
}

namespace {

// The argument 1 and the method 0 are fixed, so the callers choose only the placement, the size,
// the stride and the compression: 0 for raw rows and 2 for JBIG.
int DrawPixels(MV_HANDLE h, int x, int y, const Bytes &rows, int width, int height, int stride,
               int compression) {
  return MV_Label_DrawImageFromPixels(h, x, y, rows.data(), static_cast<int>(rows.size()), width,
                                      height, stride, 1, 0, compression);
}

// Reads four bytes as a little-endian 32-bit value. The JBIG test uses it to check the payload
// length field at offset 11.
uint32_t Le32(const Bytes &b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

}  // namespace

// The uncompressed form carries the rows as they are, pad bits cleared,
// under a width of whole bytes.
TEST(LabelPictures, Uncompressed) {
  RecordedPort port;
  // Width 10 rounds up to 2 bytes and is announced as 16 (10 00). The y value 0x102 goes out as 02
  // 01. Each FF FF row keeps its first 10 bits and comes out as FF C0, because the low 6 bits are
  // cleared.
  ASSERT_EQ(DrawPixels(port.Handle(), 5, 0x102, Hex("FF FF FF FF"), 10, 2, 2, 0), 1);
  EXPECT_EQ(port.TakeWrites(), Writes{Hex("1A 21 01 05 00 02 01 10 00 02 00 00 00 FF C0 FF C0")});

  // A width of 100 needs 13 bytes per row, so the header announces 104 dots (68 00).
  const int width = 100, height = 3, bpr = 13;
  const Bytes rows = ClearPadBits(Pattern(bpr * height, 5).data(), bpr, width, height);
  ASSERT_EQ(DrawPixels(port.Handle(), 0, 0, rows, width, height, bpr, 0), 1);
  EXPECT_EQ(port.TakeWrites(), Writes{Hex("1A 21 01 00 00 00 00 68 00 03 00 00 00") + rows});
}

// The JBIG form is one image of the whole picture, however tall, with its
// true length; jbgtopbm85 gives the rows back.
TEST(LabelPictures, JbigDecodesBackToTheRows) {
  RecordedPort port;
  ScratchDir dir;
  struct Case {
    int width, height;
  };
  const Case cases[] = {
      /* 0 */ {100, 300},  // announced as 104, taller than a receipt band
      /* 1 */ {8, 1},
      /* 2 */ {576, 40},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    const int bpr = PackedRowBytes(c.width);
    Bytes rows = Pattern(static_cast<size_t>(bpr) * c.height, static_cast<uint32_t>(i + 3));
    // Zeroing every third byte breaks up the pattern so the coder has runs to work with.
    for (size_t r = 0; r < rows.size(); r += 3) rows[r] = 0;  // some runs for the coder
    rows = ClearPadBits(rows.data(), bpr, c.width, c.height);
    // The first byte after 1A 21 is FF for JBIG, where the raw form has 01. After the 11-byte
    // header come a 4-byte length and then the JBIG data.
    ASSERT_EQ(DrawPixels(port.Handle(), 7, 9, rows, c.width, c.height, bpr, 2), 1) << "case " << i;
    const Writes writes = port.TakeWrites();
    ASSERT_EQ(writes.size(), 1u) << "case " << i;
    const Bytes &b = writes[0];
    ASSERT_GT(b.size(), 15u) << "case " << i;
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 11),
              Hex("1A 21 FF 07 00 09 00") + Le16(bpr * 8) + Le16(c.height))
        << "case " << i;
    // The length field must equal everything after byte 15. That way the printer is told exactly
    // how much data follows, even for the 300-row case.
    EXPECT_EQ(Le32(b, 11), b.size() - 15) << "case " << i;
    EXPECT_EQ(ToolDecode(dir, Bytes(b.begin() + 15, b.end())), rows) << "case " << i;
  }
}

// A picture from data or a file is sized by the target size rule and
// converted once: the rows sent are its raster at that size.
TEST(LabelPictures, FromDataAndFiles) {
  RecordedPort port;
  const RampPicture ramp;
  for (size_t i = 0; i < RampSizes().size(); ++i) {
    const RampSize &c = RampSizes()[i];
    // The raster built at the expected size and method gives both the header width and the rows.
    // This ties the sent bytes to a single conversion of the picture.
    const KxRaster raster = ramp.Raster(c.expectedWidth, c.expectedHeight, c.method);
    const Bytes head = Hex("1A 21 01 03 00 04 00") + Le16(raster.bytesPerRow * 8) +
                       Le16(c.expectedHeight) + Hex("00 00");
    ASSERT_EQ(MV_Label_DrawImageFromData(port.Handle(), 3, 4, c.width, c.height, ramp.Data(),
                                         ramp.Length(), c.method, 0),
              1)
        << "case " << i;
    EXPECT_EQ(port.TakeWrites(), Writes{head + raster.bytes}) << "case " << i;
    // The same picture read from its file path must give writes identical to those from the
    // in-memory data.
    ASSERT_EQ(MV_Label_DrawImageFromFile(port.Handle(), 3, 4, c.width, c.height,
                                         ramp.Path().c_str(), c.method, 0),
              1)
        << "case " << i;
    EXPECT_EQ(port.TakeWrites(), Writes{head + raster.bytes}) << "case " << i;
  }
  // The JBIG form of the same picture carries the same rows.
  ASSERT_EQ(MV_Label_DrawImageFromFile(port.Handle(), 0, 0, 0, 0, ramp.Path().c_str(), 0, 2), 1);
  // With both sizes 0, the JBIG payload must decode to the raster at 40 by 30 with method 0.
  const Writes writes = port.TakeWrites();
  ASSERT_EQ(writes.size(), 1u);
  ScratchDir dir;
  EXPECT_EQ(ToolDecode(dir, Bytes(writes[0].begin() + 15, writes[0].end())),
            ramp.Raster(40, 30, 0).bytes);
}

namespace {

// A label of every kind of item.
void PrintLabel(MV_HANDLE h) {
  // The dots are 16 bytes per row over 40 rows, matching a width of 128 dots. The same buffer is
  // sent once uncompressed and once as JBIG.
  const Bytes dots = Pattern(16 * 40, 9);
  // The elements of a braced initializer are evaluated in order. The calls therefore write in the
  // order listed, from enabling label mode through printing to disabling it.
  const int results[] = {
      MV_Label_EnableLabelMode(h),
      MV_Label_PageBegin(h, 0, 0, 576, 400, 0),
      MV_Label_DrawText(h, 8, 16, 24, 0, "Morvane"),
      MV_Label_DrawTextInGBK(h, 8, 48, 24, 0, u"\u4e2d\u6587"),
      MV_Label_DrawBarcode(h, 8, 80, 73, 2, 2, 60, 0, "{B12345"),
      MV_Label_DrawQRCode(h, 300, 16, 0, 4, 2, 0, "https://example.com/"),
      MV_Label_DrawPDF417Code(h, 300, 200, 2, 3, 4, 5, 6, "PDF417"),
      MV_Label_DrawLine(h, 0, 380, 575, 380, 2, 1),
      MV_Label_DrawRect(h, 4, 4, 568, 392, 1),
      MV_Label_DrawBox(h, 10, 10, 100, 50, 2, 1),
      MV_Label_DrawImageFromPixels(h, 400, 300, dots.data(), 16 * 40, 128, 40, 16, 1, 0, 0),
      MV_Label_DrawImageFromPixels(h, 400, 340, dots.data(), 16 * 40, 128, 40, 16, 1, 0, 2),
      MV_Label_PagePrint(h, 2),
      MV_Label_DisableLabelMode(h),
  };
  // The index names which command returned something other than 1.
  for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], 1) << "command " << i;
}

}  // namespace

// The label encoder is attached to whatever port the handle opened.
TEST(LabelTransports, ALabelReachesAFileAndASerialLine) {
  Bytes expected;
  {
    RecordedPort port;
    PrintLabel(port.Handle());
    // The recorded port gives the reference bytes. The file and the serial line must each
    // reproduce them exactly.
    expected = Concat(port.TakeWrites());
  }

  // The process id in the name keeps concurrent test runs from writing to the same file.
  const std::string path = testing::TempDir() + "label.prn." + std::to_string(getpid());
  MV_HANDLE file = MV_Port_OpenFile(path.c_str());
  ASSERT_NE(file, nullptr);
  PrintLabel(file);
  // The file is closed before it is read back, so all writes are in the file when it is compared.
  EXPECT_EQ(MV_Port_Close(file), 1);
  EXPECT_EQ(ReadFileText(path), std::string(expected.begin(), expected.end()));
  std::remove(path.c_str());

  PtyPair line;
  MV_HANDLE serial = MV_Port_OpenCom(line.SlavePath().c_str(), 115200, 8, 0, 0, 0, 0);
  ASSERT_NE(serial, nullptr);
  // The label is written on its own thread while the main thread reads the other end of the line,
  // so both sides are active at once.
  std::thread printer([serial] { PrintLabel(serial); });
  // The read waits for exactly as many bytes as the recorded port produced, and 5000 limits how
  // long it waits.
  EXPECT_EQ(line.Read(expected.size(), 5000), expected);
  // The thread is joined before MV_Port_Close, so the handle is not closed while PrintLabel still
  // uses it.
  printer.join();
  EXPECT_EQ(MV_Port_Close(serial), 1);
}
