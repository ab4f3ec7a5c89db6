// Receipt graphics: barcodes with the Code 128 set chooser, the QR, PDF417
// and two-QR commands, rules, length fields too short for their data, raster
// pictures in the three framings decoded back to the raster that was framed
// (JBIG by JBIG-KIT's own decoder), and the stored-graphics form.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "imaging/KxRaster.h"
#include "imaging/KxRasterConvert.h"
#include "morvane.h"
#include "support/picture_test_util.h"
#include "printer/KxPosGraphics.h"
#include "support/receipt_test_util.h"
#include "support/bytes.h"
#include "support/jbig_tools.h"

using namespace morvane;
using namespace receipt_test;
using morvane::testing_support::Pattern;
using morvane::testing_support::ScratchDir;
using morvane::testing_support::Text;
using morvane::testing_support::ToolDecode;

namespace {

using Call = std::function<int(MV_HANDLE)>;

// Captures the text by value, so a temporary such as std::string(253, 'A') still lives when the
// row's call runs later.
Call Code128(const std::string &text) {
  return [text](MV_HANDLE h) { return MV_Pos_PrintBarcode_Code128Auto(h, text.c_str()); };
}

// Each row names a case, gives the call, the result it must return (1 or 0) and the bytes it must
// write; every row that expects 0 expects no bytes at all.
const std::vector<Row> &CodeRows() {
  // Static so that the data() pointers the rule lambdas hand over stay valid whenever the rows
  // run; each start and end goes out as a low-then-high word, e.g. 575 as 3F 02 and 300 as 2C 01.
  static const std::vector<int> starts = {0, 100, 200}, ends = {50, 300, 575};
  // 255 bytes exactly fill the one-byte length after 1D 6B 04 (FF); one more byte cannot be
  // counted, so that call must refuse.
  static const std::string longest(255, 'D'), tooLong(256, 'D');
  // 65535 bytes fill the two-byte QR length (FF FF); 65536 overflows it.
  static const std::string qr16(65535, 'q'), qr17(65536, 'q');
  // The store function's length counts its three bytes 31 50 30 as well as the data, so 65532 + 3
  // = 65535 is the largest that fits and 65533 overflows.
  static const std::string store16(65532, 's'), store17(65533, 's');
  // The set C examples trace the chooser: "AB1234567" keeps A, B and the first digit in B, then
  // sends 23 45 67 in C as 17 2D 43. "123456789" packs 12 34 56 78 in C and leaves the odd 9 to B.
  // A two-digit run such as "A12B" stays in B. Every brace is doubled, and the length byte counts
  // the two set bytes: 253 letters + 2 = 255 fits, 127 braces × 2 + 2 = 256 does not.
  static const std::vector<Row> rows = {
      /*  0 */
      {"barcode",
       [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 73, "{B12"); },
       1,
       {Hex("1D 6B 49 04 7B 42 31 32")}},
      /*  1 */
      {"empty barcode",
       [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 4, ""); },
       1,
       {Hex("1D 6B 04 00")}},
      /*  2 */
      {"barcode of 255 bytes",
       [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 4, longest.c_str()); },
       1,
       {Hex("1D 6B 04 FF") + longest}},
      /*  3 */
      {"barcode of 256 bytes",
       [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 4, tooLong.c_str()); },
       0,
       {}},
      /*  4 */
      {"no barcode data", [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 4, nullptr); }, 0, {}},
      /*  5 */ {"set C", Code128("12345678"), 1, {Hex("1D 6B 49 06 7B 43 0C 22 38 4E")}},
      /*  6 */
      {"B then C", Code128("AB1234567"), 1, {Hex("1D 6B 49 0A 7B 42 41 42 31 7B 43 17 2D 43")}},
      /*  7 */ {"short digit run in B", Code128("A12B"), 1, {Hex("1D 6B 49 06 7B 42 41 31 32 42")}},
      /*  8 */
      {"odd digit left to B",
       Code128("123456789"),
       1,
       {Hex("1D 6B 49 09 7B 43 0C 22 38 4E 7B 42 39")}},
      /*  9 */ {"empty text", Code128(""), 1, {Hex("1D 6B 49 00")}},
      /* 10 */ {"pairs of zeros", Code128("0000"), 1, {Hex("1D 6B 49 04 7B 43 00 00")}},
      /* 11 */
      {"bytes above 127 as they are",
       Code128("\xC4"
               "1"),
       1,
       {Hex("1D 6B 49 04 7B 42 C4 31")}},
      /* 12 */ {"a brace doubled", Code128("A{B"), 1, {Hex("1D 6B 49 06 7B 42 41 7B 7B 42")}},
      /* 13 */ {"only braces", Code128("{{"), 1, {Hex("1D 6B 49 06 7B 42 7B 7B 7B 7B")}},
      /* 14 */
      {"brace before set C",
       Code128("12{3456"),
       1,
       {Hex("1D 6B 49 0A 7B 42 31 32 7B 7B 7B 43 22 38")}},
      /* 15 */
      {"brace after set C", Code128("1234{"), 1, {Hex("1D 6B 49 08 7B 43 0C 22 7B 42 7B 7B")}},
      /* 16 */
      {"255 bytes of data",
       Code128(std::string(253, 'A')),
       1,
       {Hex("1D 6B 49 FF 7B 42") + std::string(253, 'A')}},
      /* 17 */ {"256 bytes of data", Code128(std::string(254, 'A')), 0, {}},
      /* 18 */ {"braces past 255", Code128(std::string(127, '{')), 0, {}},
      /* 19 */
      {"no text", [](MV_HANDLE h) { return MV_Pos_PrintBarcode_Code128Auto(h, nullptr); }, 0, {}},
      /* 20 */
      {"QR",
       [](MV_HANDLE h) { return MV_Pos_PrintQRCode(h, 0, 2, "AB"); },
       1,
       {Hex("1D 6B 61 00 02 02 00 41 42")}},
      /* 21 */
      {"QR of 65535 bytes",
       [](MV_HANDLE h) { return MV_Pos_PrintQRCode(h, 0, 2, qr16.c_str()); },
       1,
       {Hex("1D 6B 61 00 02 FF FF") + qr16}},
      /* 22 */
      {"QR of 65536 bytes",
       [](MV_HANDLE h) { return MV_Pos_PrintQRCode(h, 0, 2, qr17.c_str()); },
       0,
       {}},
      /* 23 */
      {"QR functions",
       [](MV_HANDLE h) { return MV_Pos_PrintQRCodeUseEpsonCmd(h, 6, 1, "A"); },
       1,
       {Hex("1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 30 1D 28 6B 04 00 31 50 30 41 "
            "1D 28 6B 03 00 31 51 30")}},
      /* 24 */
      {"QR functions, level 4",
       [](MV_HANDLE h) { return MV_Pos_PrintQRCodeUseEpsonCmd(h, 0x103, 4, ""); },
       1,
       {Hex("1D 28 6B 03 00 31 43 03 1D 28 6B 03 00 31 45 33 1D 28 6B 03 00 31 50 30 "
            "1D 28 6B 03 00 31 51 30")}},
      /* 25 */
      {"QR functions up to 16 bits",
       [](MV_HANDLE h) { return MV_Pos_PrintQRCodeUseEpsonCmd(h, 6, 1, store16.c_str()); },
       1,
       {Hex("1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 30 1D 28 6B FF FF 31 50 30") + store16 +
        Hex("1D 28 6B 03 00 31 51 30")}},
      /* 26 */
      {"QR functions past 16 bits",
       [](MV_HANDLE h) { return MV_Pos_PrintQRCodeUseEpsonCmd(h, 6, 1, store17.c_str()); },
       0,
       {}},
      /* 27 */
      {"PDF417",
       [](MV_HANDLE h) { return MV_Pos_PrintPDF417BarcodeUseEpsonCmd(h, 3, 10, 2, 3, 5, 1, "AB"); },
       1,
       {Hex("1D 28 6B 03 00 30 41 03 1D 28 6B 03 00 30 42 0A 1D 28 6B 03 00 30 43 02 "
            "1D 28 6B 03 00 30 44 03 1D 28 6B 04 00 30 45 30 35 1D 28 6B 03 00 30 46 01 "
            "1D 28 6B 05 00 30 50 30 41 42 1D 28 6B 03 00 30 51 30")}},
      /* 28 */
      {"PDF417 past 16 bits",
       [](MV_HANDLE h) {
         // Same overflow as the QR store: 3 + 65533 bytes cannot be counted in the two-byte
         // length, so the call returns 0 and writes nothing.
         return MV_Pos_PrintPDF417BarcodeUseEpsonCmd(h, 3, 10, 2, 3, 5, 1, store17.c_str());
       },
       0,
       {}},
      /* 29 */
      {"two QR codes",
       [](MV_HANDLE h) {
         // The expected bytes show each code's 16-bit argument and data length going high byte
         // first, and its next two arguments written in reverse order (5 then 4, 9 then 8); the
         // leading 1 appears only once, before the first code.
         return MV_Pos_PrintDoubleQRCode(h, 1, 0x0203, 4, 5, "AB", 0x0607, 8, 9, "XYZ");
       },
       1,
       {Hex("1F 51 02 01 02 03 00 02 05 04 41 42 06 07 00 03 09 08 58 59 5A")}},
      /* 30 */
      {"two QR codes, the second past 16 bits",
       [](MV_HANDLE h) {
         // The first code fits, yet the whole command is refused because the second code's 65536
         // bytes overflow its length, so nothing is half written.
         return MV_Pos_PrintDoubleQRCode(h, 1, 2, 3, 4, "A", 6, 7, 8, qr17.c_str());
       },
       0,
       {}},
      /* 31 */
      {"two QR codes, the first missing",
       [](MV_HANDLE h) { return MV_Pos_PrintDoubleQRCode(h, 1, 2, 3, 4, nullptr, 6, 7, 8, "B"); },
       0,
       {}},
      /* 32 */
      {"rule",
       [](MV_HANDLE h) { return MV_Pos_PrintHorizontalLine(h, 0, 575); },
       1,
       {Hex("1D 27 01 00 00 3F 02")}},
      /* 33 */
      {"thick rule",
       [](MV_HANDLE h) { return MV_Pos_PrintHorizontalLineSpecifyThickness(h, 10, 300, 3); },
       1,
       {Hex("1D 27 01 0A 00 2C 01 1D 27 01 0A 00 2C 01 1D 27 01 0A 00 2C 01")}},
      /* 34 */
      {"rule of no thickness",
       [](MV_HANDLE h) { return MV_Pos_PrintHorizontalLineSpecifyThickness(h, 10, 300, 0); },
       0,
       {}},
      /* 35 */
      {"rule of negative thickness",
       [](MV_HANDLE h) { return MV_Pos_PrintHorizontalLineSpecifyThickness(h, 10, 300, -2); },
       0,
       {}},
      /* 36 */
      {"rules on a row",
       [](MV_HANDLE h) {
         // Three start/end pairs follow the count byte. The thick rule above shows thickness 3
         // sent as three identical one-rule commands, while a thickness of 0 or less is refused.
         return MV_Pos_PrintMultipleHorizontalLinesAtOneRow(h, 3, starts.data(), ends.data());
       },
       1,
       {Hex("1D 27 03 00 00 32 00 64 00 2C 01 C8 00 3F 02")}},
      /* 37 */
      {"no rules on a row",
       [](MV_HANDLE h) {
         // A count of 0 never touches the arrays, so null pointers pass and only the three header
         // bytes go out.
         return MV_Pos_PrintMultipleHorizontalLinesAtOneRow(h, 0, nullptr, nullptr);
       },
       1,
       {Hex("1D 27 00")}},
      /* 38 */
      {"the count is taken mod 256",
       [](MV_HANDLE h) {
         // 257 mod 256 = 1, so only the first pair (0, 50) is read and sent.
         return MV_Pos_PrintMultipleHorizontalLinesAtOneRow(h, 257, starts.data(), ends.data());
       },
       1,
       {Hex("1D 27 01 00 00 32 00")}},
      /* 39 */
      {"a negative count",
       [](MV_HANDLE h) {
         // A negative count is refused before any array is read.
         return MV_Pos_PrintMultipleHorizontalLinesAtOneRow(h, -1, starts.data(), ends.data());
       },
       0,
       {}},
      /* 40 */
      {"rules without their ends",
       [](MV_HANDLE h) {
         return MV_Pos_PrintMultipleHorizontalLinesAtOneRow(h, 1, starts.data(), nullptr);
       },
       0,
       {}},
  };
  return rows;
}

}  // namespace

// TakeWrites is not called here; ExpectRows checks each row's writes against the recorded port.
TEST(PosGraphics, EachCallMakesOneWrite) {
  RecordedPort port;
  ExpectRows(port, CodeRows());
}

// Every row, including those that return 1 on a recorded port, must return 0 on each bad handle.
TEST(PosGraphics, NoHandleNoPortNoCommand) {
  ForEachBadHandle([](MV_HANDLE h) { ExpectRowsFail(h, CodeRows()); });
}

namespace {

// ---- raster framings read back --------------------------------------------

struct Framed {
  Bytes rows;               // the raster the commands carry, decoded
  std::vector<int> bands;   // rows per band (per row for run-length)
  // Announce sets this for uncompressed and JBIG; for run-length it is the width the caller passes
  // in, because those commands carry no width.
  int bytesPerRow = -1;     // what the commands announce; -1 when they differ
  bool rawRows = false;     // a run-length row was sent as it is
  bool packedRows = false;  // a run-length row was sent as pairs
};

// Low byte first: bytes 3F 02 give 0x023F = 575.
uint16_t Le16(const Bytes &b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// The size test comes first, so std::equal never reads past the end of b.
bool Starts(const Bytes &b, size_t at, const Bytes &prefix) {
  return b.size() >= at + prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin() + at);
}

// The first band sets the width, later bands keep it only while they match, and once it is -1 it
// stays -1. Callers must call this before pushing the band, since an empty band list marks the
// first.
void Announce(Framed &f, int bytesPerRow) {
  if (f.bands.empty() || f.bytesPerRow == bytesPerRow)
    f.bytesPerRow = bytesPerRow;
  else
    f.bytesPerRow = -1;
}

// GS v 0 0 xL xH yL yH and the rows, band after band.
Framed ReadUncompressed(const Bytes &b) {
  Framed f;
  // Commands must lie back to back; any unknown prefix or short buffer returns an empty Framed,
  // which makes every later comparison in the test fail.
  for (size_t at = 0; at < b.size();) {
    if (!Starts(b, at, Hex("1D 76 30 00")) || b.size() < at + 8) return {};
    // x is bytes per row and y the rows in this band, e.g. the 576-dot case announces 72 bytes and
    // bands of 24, 24 and 2.
    const int x = Le16(b, at + 4), y = Le16(b, at + 6);
    // Cast before multiplying: two 16-bit values can reach 65535 × 65535, which overflows int.
    const size_t size = static_cast<size_t>(x) * y;
    if (b.size() < at + 8 + size) return {};
    Announce(f, x);
    f.rows.insert(f.rows.end(), b.begin() + at + 8, b.begin() + at + 8 + size);
    f.bands.push_back(y);
    at += 8 + size;
  }
  return f;
}

// US ( P nL nH, then a length byte and (value, count) pairs, or a 0 and the
// row as it is.
Framed ReadRunLength(const Bytes &b, int bytesPerRow) {
  Framed f;
  f.bytesPerRow = bytesPerRow;
  for (size_t at = 0; at < b.size();) {
    // Five header bytes and at least one code byte are needed before n is trusted.
    if (!Starts(b, at, Hex("1F 28 50")) || b.size() < at + 6) return {};
    const size_t n = Le16(b, at + 3);
    // n covers the code only; an empty code is refused because its first byte decides the form.
    if (n == 0 || b.size() < at + 5 + n) return {};
    const Bytes code(b.begin() + at + 5, b.begin() + at + 5 + n);
    Bytes row;
    // A leading 0 means the rest of the code is the row byte for byte.
    if (code[0] == 0) {
      f.rawRows = true;
      row.assign(code.begin() + 1, code.end());
    } else {
      f.packedRows = true;
      // Otherwise the first byte must count exactly the pair bytes that follow, and pairs need an
      // even count.
      if (code[0] != n - 1 || code[0] % 2 != 0) return {};
      // Each pair is (value, count): code 04 00 05 FF 03 gives five 00 bytes and then three FF
      // bytes.
      for (size_t i = 1; i < n; i += 2) row.insert(row.end(), code[i + 1], code[i]);
    }
    // Every command must decode to exactly one whole row.
    if (row.size() != static_cast<size_t>(bytesPerRow)) return {};
    f.rows.insert(f.rows.end(), row.begin(), row.end());
    f.bands.push_back(1);
    at += 5 + n;
  }
  return f;
}

// US ( J nL nH wL wH k and a T.85 entity, decoded by jbgtopbm85.
Framed ReadJbig(const Bytes &b) {
  // One scratch directory serves every band's call to the external decoder.
  ScratchDir dir;
  Framed f;
  for (size_t at = 0; at < b.size();) {
    if (!Starts(b, at, Hex("1F 28 4A")) || b.size() < at + 8) return {};
    // n counts the width, the row count k and the entity, so the entity is n − 3 bytes, running
    // from at + 8 to at + 5 + n.
    const size_t n = Le16(b, at + 3);
    const int w = Le16(b, at + 5), k = b[at + 7];
    // Fewer than 3 bytes would make the entity's length negative; a width that is not whole bytes
    // could not be compared row by row.
    if (n < 3 || b.size() < at + 5 + n || w % 8 != 0) return {};
    const Bytes rows = ToolDecode(dir, Bytes(b.begin() + at + 8, b.begin() + at + 5 + n));
    // The decoder's output must be exactly k rows of w / 8 bytes.
    if (rows.size() != static_cast<size_t>(w / 8) * k) return {};
    // Width in dots becomes bytes: 104 dots give 13, the row size of a 100-dot picture.
    Announce(f, w / 8);
    f.rows.insert(f.rows.end(), rows.begin(), rows.end());
    f.bands.push_back(k);
    at += 5 + n;
  }
  return f;
}

// 1-bit rows with long white and black runs and noisy stretches, so that
// run-length rows come out both as pairs and as they are; pad bits clear,
// as every conversion leaves them.
Bytes MixedRows(int width, int height, uint32_t seed) {
  const int bytesPerRow = PackedRowBytes(width);
  // Starts from the seeded pattern, which rows 1 and 2 of every three keep as noise.
  Bytes rows = Pattern(static_cast<size_t>(bytesPerRow) * height, seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < bytesPerRow; ++x) {
      uint8_t &v = rows[static_cast<size_t>(y) * bytesPerRow + x];
      // Every third row is half white, half black: long runs that the run-length framing can send
      // as pairs.
      if (y % 3 == 0)
        v = x < bytesPerRow / 2 ? 0x00 : 0xFF;
      else if (y % 3 == 1 && (x / 8) % 2 == 0)
        v = 0;
    }
  return ClearPadBits(rows.data(), bytesPerRow, width, height);
}

// The compression argument selects the framing: 0 uncompressed, 1 run-length, 2 JBIG, as the tests
// below use them.
int PrintPixels(MV_HANDLE h, const Bytes &rows, int width, int height, int stride,
                int compression) {
  return MV_Pos_PrintRasterImageFromPixels(h, rows.data(), static_cast<int>(rows.size()), width,
                                           height, stride, 1, 0, compression);
}

}  // namespace

// The three framings of one picture carry the same rows back.
TEST(PosRaster, EveryFramingCarriesTheRaster) {
  RecordedPort port;
  struct Case {
    int width, height;
    std::vector<int> uncompressed, jbig;
    bool packed;  // some run-length rows go as pairs
  };
  // Uncompressed bands hold at most 24 rows (300 = 12 × 24 + 12) and JBIG bands at most 255 (300 =
  // 255 + 45); the 8 × 1 case is one byte 0xFF, whose only row goes raw, so none go as pairs.
  const Case cases[] = {
      /* 0 */ {576, 50, {24, 24, 2}, {50}, true},
      /* 1 */ {100, 300, {24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 12}, {255, 45}, true},
      /* 2 */ {8, 1, {1}, {1}, false},
      /* 3 */ {2400, 30, {24, 6}, {30}, true},  // runs longer than a pair's count
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    // Rounded up: 100 dots take 13 bytes, with 4 pad bits per row.
    const int bpr = (c.width + 7) / 8;
    // A different seed per case gives each picture its own noise.
    const Bytes rows = MixedRows(c.width, c.height, static_cast<uint32_t>(i + 1));

    ASSERT_EQ(PrintPixels(port.Handle(), rows, c.width, c.height, bpr, 0), 1) << "case " << i;
    // TakeWrites also empties the record, so each framing is checked on its own write.
    Writes writes = port.TakeWrites();
    ASSERT_EQ(writes.size(), 1u) << "case " << i;
    Framed f = ReadUncompressed(writes[0]);
    EXPECT_EQ(f.rows, rows) << "case " << i;
    EXPECT_EQ(f.bands, c.uncompressed) << "case " << i;
    EXPECT_EQ(f.bytesPerRow, bpr) << "case " << i;

    ASSERT_EQ(PrintPixels(port.Handle(), rows, c.width, c.height, bpr, 1), 1) << "case " << i;
    writes = port.TakeWrites();
    ASSERT_EQ(writes.size(), 1u) << "case " << i;
    f = ReadRunLength(writes[0], bpr);
    EXPECT_EQ(f.rows, rows) << "case " << i;
    EXPECT_EQ(f.bands, std::vector<int>(static_cast<size_t>(c.height), 1)) << "case " << i;
    // Every case holds a row that is sent as it is.
    EXPECT_TRUE(f.rawRows) << "case " << i;
    EXPECT_EQ(f.packedRows, c.packed) << "case " << i;

    ASSERT_EQ(PrintPixels(port.Handle(), rows, c.width, c.height, bpr, 2), 1) << "case " << i;
    writes = port.TakeWrites();
    ASSERT_EQ(writes.size(), 1u) << "case " << i;
    f = ReadJbig(writes[0]);
    EXPECT_EQ(f.rows, rows) << "case " << i;
    EXPECT_EQ(f.bands, c.jbig) << "case " << i;
    EXPECT_EQ(f.bytesPerRow, bpr) << "case " << i;  // 100 dots are announced as 104
  }
}

// A band whose entity would not fit the 16-bit length is sent as bands of
// fewer rows, each with a true length, rather than with a wrong one.
TEST(PosRaster, AJbigBandTooLongIsSplit) {
  RecordedPort port;
  // 2400 dots make 300 bytes a row, and 255 rows fill the tallest band the earlier cases show.
  const int width = 2400, height = 255, bpr = width / 8;
  const Bytes rows = Pattern(static_cast<size_t>(bpr) * height, 7);  // noise: no compression
  ASSERT_EQ(PrintPixels(port.Handle(), rows, width, height, bpr, 2), 1);
  const Writes writes = port.TakeWrites();
  ASSERT_EQ(writes.size(), 1u);
  // Longer than one command's length field could cover, so a single band would have needed a wrong
  // length.
  ASSERT_GT(writes[0].size(), 65535u + 8u);
  const Framed f = ReadJbig(writes[0]);
  EXPECT_EQ(f.rows, rows);
  // More than one band proves the split, and the rows must still join up to the whole raster.
  EXPECT_GT(f.bands.size(), 1u);
  EXPECT_EQ(f.bytesPerRow, bpr);
}

// Pad bits of 1-bit pixels never reach the printer.
TEST(PosRaster, PadBitsAreCleared) {
  RecordedPort port;
  // 10 dots need 2 bytes a row; the second byte's low 6 bits are padding, so FF goes out as C0.
  const Bytes dots = Hex("FF FF FF FF");  // 10 dots wide, two rows of two bytes
  ASSERT_EQ(PrintPixels(port.Handle(), dots, 10, 2, 2, 0), 1);
  EXPECT_EQ(port.TakeWrites(), Writes{Hex("1D 76 30 00 02 00 02 00 FF C0 FF C0")});
}

TEST(PosRaster, RefusedPicturesWriteNothing) {
  RecordedPort port;
  // 64 dots at 8 bytes a row for 4 rows: 256 bytes.
  const Bytes dots(64 * 4, 0xAA);
  const Bytes wide(70000, 0x0F);
  const Bytes notAPicture = Text("not a picture");
  const std::function<int(MV_HANDLE)> calls[] = {
      /* 0 */ [&](MV_HANDLE h) { return PrintPixels(h, dots, 64, 4, 8, 3); },
      /* 1 */ [&](MV_HANDLE h) { return PrintPixels(h, dots, 64, 4, 8, -1); },
      /* 2 */
      [&](MV_HANDLE h) {
        // 31 bytes are fewer than the 4 rows of 8 the stride and height need.
        return MV_Pos_PrintRasterImageFromPixels(h, dots.data(), 31, 64, 4, 8, 1, 0, 0);
      },
      /* 3 */
      [&](MV_HANDLE h) {
        return MV_Pos_PrintRasterImageFromPixels(h, dots.data(), 64 * 4, 16, 4, 64, 3, 5, 0);
      },
      // A row wider than the 16-bit width fields of every framing.
      /* 4 */ [&](MV_HANDLE h) { return PrintPixels(h, wide, 8, 1, 70000, 0); },
      /* 5 */ [&](MV_HANDLE h) { return PrintPixels(h, wide, 8, 1, 70000, 1); },
      /* 6 */ [&](MV_HANDLE h) { return PrintPixels(h, wide, 8, 1, 8192, 2); },
      /* 7 */
      [&](MV_HANDLE h) {
        // Bytes that do not decode as a picture.
        return MV_Pos_PrintRasterImageFromData(h, 0, 0, notAPicture.data(),
                                               static_cast<int>(notAPicture.size()), 0, 0);
      },
      /* 8 */
      [&](MV_HANDLE h) { return MV_Pos_PrintRasterImageFromData(h, 0, 0, nullptr, 10, 0, 0); },
      /* 9 */
      [&](MV_HANDLE h) {
        return MV_Pos_PrintRasterImageFromFile(h, 0, 0, "/nonexistent.png", 0, 0);
      },
      /* 10 */
      [&](MV_HANDLE h) { return MV_Pos_PrintRasterImageFromFile(h, 0, 0, nullptr, 0, 0); },
  };
  // Each refusal must return 0 and leave nothing in the port's record.
  for (size_t i = 0; i < std::size(calls); ++i) {
    EXPECT_EQ(calls[i](port.Handle()), 0) << "call " << i;
    EXPECT_EQ(port.TakeWrites(), Writes{}) << "call " << i;
  }
  // Within the fields, the same rows go out.
  EXPECT_EQ(PrintPixels(port.Handle(), wide, 8, 1, 65535, 0), 1);
  // 8191 bytes make 65528 dots, which still fit the 16-bit dot width; 8192 bytes make 65536, which
  // is refused above.
  EXPECT_EQ(PrintPixels(port.Handle(), wide, 8, 1, 8191, 2), 1);
}

// A picture is sized by the target size rule, converted once and framed: the
// rows sent are the picture's raster at that size.
TEST(PosRaster, PicturesFromDataAndFiles) {
  RecordedPort port;
  const RampPicture ramp;
  for (size_t i = 0; i < RampSizes().size(); ++i) {
    const RampSize &c = RampSizes()[i];
    // The expected raster comes from the same picture at the size and method the case lists.
    const KxRaster raster = ramp.Raster(c.expectedWidth, c.expectedHeight, c.method);
    ASSERT_EQ(MV_Pos_PrintRasterImageFromData(port.Handle(), c.width, c.height, ramp.Data(),
                                              ramp.Length(), c.method, 0),
              1)
        << "case " << i;
    const Writes fromData = port.TakeWrites();
    ASSERT_EQ(fromData.size(), 1u) << "case " << i;
    const Framed f = ReadUncompressed(fromData[0]);
    EXPECT_EQ(f.rows, raster.bytes) << "case " << i;
    EXPECT_EQ(f.bytesPerRow, (c.expectedWidth + 7) / 8) << "case " << i;
    // Bands may split the picture, so their heights are summed before comparison.
    int rows = 0;
    for (int band : f.bands) rows += band;
    EXPECT_EQ(rows, c.expectedHeight) << "case " << i;

    ASSERT_EQ(MV_Pos_PrintRasterImageFromFile(port.Handle(), c.width, c.height, ramp.Path().c_str(),
                                              c.method, 0),
              1)
        << "case " << i;
    // Printing from the file must produce exactly the bytes that printing from memory did.
    EXPECT_EQ(port.TakeWrites(), fromData) << "case " << i;
  }
  // A side that comes out 0 dots, an unknown method.
  EXPECT_EQ(MV_Pos_PrintRasterImageFromData(port.Handle(), 1, 0, ramp.Data(), ramp.Length(), 0, 0),
            0);
  // Method 3 is outside the accepted methods, so nothing is converted or sent.
  EXPECT_EQ(MV_Pos_PrintRasterImageFromFile(port.Handle(), 0, 0, ramp.Path().c_str(), 3, 0), 0);
  EXPECT_EQ(port.TakeWrites(), Writes{});
}

// A logo on a transparent background prints only its opaque part: the
// black behind transparent pixels is laid over white. A cut-short picture
// writes nothing.
TEST(PosRaster, TransparentLogoAndCutShortPicture) {
  RecordedPort port;
  const int width = 16, height = 4;
  Bytes rgba;  // black everywhere; opaque only in columns 4 to 11
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {0, 0, 0, static_cast<uint8_t>(x >= 4 && x < 12 ? 255 : 0)});
  // stb_image_write hands the encoded PNG to the callback, possibly in several pieces, each
  // appended to png.
  Bytes png;
  stbi_write_png_to_func(
      [](void *context, void *data, int size) {
        auto *out = static_cast<Bytes *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
      },
      &png, width, height, 4, rgba.data(), width * 4);
  // The expected rows are 16 dots wide, the picture's own size.
  ASSERT_EQ(MV_Pos_PrintRasterImageFromData(port.Handle(), 0, 0, png.data(),
                                            static_cast<int>(png.size()), 0, 0),
            1);
  const Writes writes = port.TakeWrites();
  ASSERT_EQ(writes.size(), 1u);
  Bytes expected;
  // Columns 4 to 11 print black: bits 4–7 of the first byte give 0x0F and bits 0–3 of the second
  // give 0xF0.
  for (int y = 0; y < height; ++y) expected.insert(expected.end(), {0x0F, 0xF0});
  EXPECT_EQ(ReadUncompressed(writes[0]).rows, expected);

  // Dropping the last 20 bytes leaves a PNG that cannot be decoded, so the call returns 0 and
  // writes nothing.
  const Bytes cut(png.begin(), png.end() - 20);
  EXPECT_EQ(MV_Pos_PrintRasterImageFromData(port.Handle(), 0, 0, cut.data(),
                                            static_cast<int>(cut.size()), 0, 0),
            0);
  EXPECT_EQ(port.TakeWrites(), Writes{});
}

// The form page mode stores pictures with: whole 8-row blocks, white below.
TEST(PosRaster, StoredGraphicsForm) {
  KxRaster raster;
  raster.bytesPerRow = 2;
  raster.width = 12;
  raster.height = 10;
  raster.bytes = Pattern(20, 3);
  // Clears the low half of each row's second byte: the 4 pad bits beyond 12 dots.
  for (size_t i = 1; i < raster.bytes.size(); i += 2) raster.bytes[i] &= 0xF0;
  Bytes command;
  // The announced width and height are 16 and 16: the 12 dots round up to 2 whole bytes, and the
  // 10 rows round up to two 8-row blocks, whose extra 6 rows of 2 bytes are the 12 white bytes.
  // The store command is then followed by the 9-byte print command.
  ASSERT_TRUE(StoredGraphicsCommand(raster, command));
  // k = 2 x 16 = 32 bytes, p = k + 10.
  EXPECT_EQ(command, Hex("1D 38 4C 2A 00 00 00 30 70 30 01 01 31 10 00 10 00") + raster.bytes +
                         Bytes(12, 0) + Hex("1D 38 4C 02 00 00 00 30 02"));
  // 8 rows are already a whole block, so nothing is padded.
  raster.height = 8;
  raster.bytes.resize(16);
  ASSERT_TRUE(StoredGraphicsCommand(raster, command));
  // 16 bytes of rows plus 26 fixed bytes: the 17-byte store header and the 9-byte print command.
  EXPECT_EQ(command.size(), 16u + 26u);
  // The width and height fields now read 16 and 8.
  EXPECT_EQ(Bytes(command.begin() + 13, command.begin() + 17), Hex("10 00 08 00"));
}
