// The one-dimensional barcode renderer and the MV_Barcode_ exports. zbarimg
// reads back every symbology it knows; zint's bar patterns judge the ones
// it does not (Code 11, MSI, ITF-14).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "imaging/KxBarcodeCode128.h"
#include "imaging/KxBarcodeTable.h"
#include "morvane.h"
#include "support/symbol_reader.h"
#include "support/symbol_test_util.h"

using namespace morvane;

namespace {

constexpr uint32_t kSpace = 0xFFFFFFFFu;
constexpr uint32_t kBar = 0xFF000000u;

// The export's picture, or an empty one when it refuses the data.
DrawnSymbol Draw(int index, int moduleWidth, const std::string &data, int rows = 1) {
  DrawnSymbol symbol;
  const int width = MV_Barcode_GetBarcodeWidth(index, moduleWidth, data.c_str());
  if (width == 0) return symbol;
  std::vector<uint32_t> dots(static_cast<size_t>(width) * rows);
  int w = -1, h = -1;
  if (MV_Barcode_GetBarcodeRGBAData(index, moduleWidth, rows, kSpace, kBar, data.c_str(),
                                    dots.data(), static_cast<int>(dots.size() * 4), &w, &h) != 1)
    return symbol;
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, rows);
  symbol = {w, h, dots};
  return symbol;
}

// One row of dots as '1' for a bar and '0' for a space.
std::string Row(const DrawnSymbol &symbol, int y = 0, int from = 0, int count = -1) {
  if (count < 0) count = symbol.width - from;
  std::string bits;
  for (int x = from; x < from + count; ++x)
    bits += symbol.dots[static_cast<size_t>(y) * symbol.width + x] == kBar ? '1' : '0';
  return bits;
}

std::string Bars(int index, const std::string &data) { return Row(Draw(index, 1, data)); }

// Each element of a bar row as 'n' (one module) or 'w' (wider), from the
// first bar to the last: zint draws wide elements 2 modules wide in some
// symbologies where we draw 3.
std::string Elements(std::string bits) {
  bits.erase(bits.find_last_of('1') + 1);
  std::string elements;
  for (size_t i = 0; i < bits.size();) {
    size_t run = 1;
    while (i + run < bits.size() && bits[i + run] == bits[i]) ++run;
    elements += run == 1 ? 'n' : 'w';
    i += run;
  }
  return elements;
}

// zint's bar row (its --dump of a one-row symbol) as '1' and '0'.
std::string ZintBars(const std::string &options, const std::string &data) {
  const std::string hex =
      CommandOutput("zint " + options + " -d '" + data + "' --dump 2>/dev/null");
  std::string bits;
  for (const char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    const int v = std::stoi(std::string(1, c), nullptr, 16);
    for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
  }
  return bits;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// ---- the worked examples ---------------------------------------------------

// Each symbol has the width given; where another input is named, the bars
// are exactly those of that input (the same symbol spelt out in full).
TEST(Barcode, WorkedExamples) {
  static const struct {
    int index, moduleWidth;
    const char *data;
    int width;
    int sameIndex;
    const char *sameData;
  } rows[] = {
      /* 0 */ {2, 1, "590123412345", 95, 2, "5901234123457"},   // check digit 7
      /* 1 */ {2, 1, "5901234123450", 95, 2, "5901234123457"},  // a 13th digit is replaced
      /* 2 */ {0, 1, "03600029145", 95, 2, "0036000291452"},    // UPC-A as EAN-13
      /* 3 */ {4, 1, "A", 48, -1, nullptr},                     // 3 x 16
      /* 4 */ {8, 2, "1234", 114, -1, nullptr},                 // (4 x 11 + 13) x 2
      /* 5 */ {6, 1, "1234", 76, 6, "A1234A"},                  // A put around
      /* 6 */ {5, 1, "123", 46, 5, "0123"},                     // leading 0
      /* 7 */ {28, 1, "1234567890123", 136 + 60, -1, nullptr},  // the bare symbol + 60
      /* 8 */ {13, 1, "1234567", 82, 5, "12345670"},            // weighted sum 60
      /* 9 */ {1, 1, "123456", 51, -1, nullptr},                // guards 3 + 6, 6 digits
      /* 10 */ {3, 1, "9638507", 67, 3, "96385074"},
      /* 11 */ {29, 1, "1234567890123", 112, 8, "12345678901231"},  // check at the end
      /* 12 */ {26, 1, "12345678901234567890", 4 + 19 * 16 + 5, 26, "123456789012345678"},
      /* 13 */ {15, 1, "AB", 64, 4, "AB"},  // capitals stand for themselves
      /* 14 */ {14, 1, "A", 64, 4, "AA"},   // modulo 43 of A is A
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto &r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(MV_Barcode_GetBarcodeWidth(r.index, r.moduleWidth, r.data), r.width);
    if (r.sameData != nullptr) {
      EXPECT_EQ(Bars(r.index, r.data), Bars(r.sameIndex, r.sameData));
    }
  }
  // The bare Interleaved 2 of 5 of slot 28's 14 digits.
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(5, 1, "12345678901231"), 136);
}

// The width of every slot at one dot per module, then at 3: the module
// geometry of each family.
TEST(Barcode, WidthOfEverySlot) {
  static const struct {
    int index;
    const char *data;
    int modules;
  } rows[] = {
      {0, "03600029145", 95},
      {1, "123456", 51},
      {2, "590123412345", 95},
      {3, "9638507", 67},
      {4, "A", 48},
      {5, "12", 28},
      {6, "1234", 76},
      {7, "A", 46},
      {8, "1234", 57},
      {9, "1", 40},
      {10, "1", 25},
      {11, "abc", 68},
      {12, "0112", 68},
      {13, "1234567", 82},
      {14, "A", 64},
      {15, "A", 48},
      {16, "59012341234512", 125},
      {17, "59012341234512345", 152},
      {18, "963850712", 97},
      {19, "963850712345", 124},
      {21, "0360002914512", 125},
      {22, "0360002914512345", 152},
      {23, "12345612", 81},
      {24, "12345612345", 108},
      {26, "1", 41},
      {28, "1234567890123", 196},
      {29, "1234567890123", 112},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE("slot " + std::to_string(r.index));
    EXPECT_EQ(MV_Barcode_GetBarcodeWidth(r.index, 1, r.data), r.modules);
    EXPECT_EQ(BarcodeModuleCount(r.index, r.data), r.modules);
    // Slot 28's frame does not grow with the module.
    const int frame = r.index == 28 ? 60 : 0;
    EXPECT_EQ(MV_Barcode_GetBarcodeWidth(r.index, 3, r.data), (r.modules - frame) * 3 + frame);
  }
}

// ---- read back -------------------------------------------------------------

// Every symbology zbar knows, drawn 3 dots per module, reads back as the
// data with the check characters the slot adds.
TEST(Barcode, ZbarReadsEverySymbology) {
  static const struct {
    int index;
    const char *data;
    std::vector<std::string> read;
  } rows[] = {
      /* 0 */ {0, "03600029145", {"UPC-A:036000291452"}},
      /* 1 */ {0, "036000291459999", {"UPC-A:036000291452"}},  // only 11 digits used
      /* 2 */ {1, "123456", {"UPC-E:01234565"}},
      /* 3 */ {1, "654323", {"UPC-E:06543236"}},
      /* 4 */ {1, "654334", {"UPC-E:06543347"}},
      /* 5 */ {1, "654345", {"UPC-E:06543457"}},
      /* 6 */ {1, "654320", {"UPC-E:06543208"}},
      /* 7 */ {2, "590123412345", {"EAN-13:5901234123457"}},
      /* 8 */ {2, "400638133393", {"EAN-13:4006381333931"}},
      /* 9 */ {3, "9638507", {"EAN-8:96385074"}},
      /* 10 */ {4, "CODE 39-$/+%.", {"CODE-39:CODE 39-$/+%."}},
      /* 11 */ {5, "1234567", {"I2/5:01234567"}},
      /* 12 */ {5, "9876543210", {"I2/5:9876543210"}},
      /* 13 */ {6, "40156", {"Codabar:A40156A"}},
      /* 14 */ {6, "C-$:/.+D", {"Codabar:C-$:/.+D"}},
      /* 15 */ {7, "Code 93 ~\x01", {"CODE-93:Code 93 ~\x01"}},
      /* 16 */ {7, "ABC-123", {"CODE-93:ABC-123"}},
      /* 17 */ {8, "Hello, World! 123456", {"CODE-128:Hello, World! 123456"}},
      /* 18 */
      {8,
       "\x01\x02"
       "abc1234\x7f",
       {"CODE-128:\x01\x02"
        "abc1234\x7f"}},
      /* 19 */ {8, "12345678", {"CODE-128:12345678"}},
      /* 20 */
      {8,
       "a\x01"
       "b\x02\x03"
       "c",
       {"CODE-128:a\x01"
        "b\x02\x03"
        "c"}},
      /* 21 */
      {11,
       "\x99"
       "1234\x94"
       "ab\x92\x01"
       "c",
       {"CODE-128:1234ab\x01"
        "c"}},
      /* 22 */
      {11,
       "\x97"
       "AB\x01\x93"
       "12",
       {"CODE-128:AB\x01"
        "12"}},
      /* 23 */ {12, "0112345678901231", {"CODE-128:0112345678901231"}},
      /* 24 */ {13, "1234567", {"I2/5:12345670"}},
      /* 25 */ {13, "123456", {"I2/5:01234565"}},
      /* 26 */ {14, "Ab", {"CODE-39:A+BJ"}},  // zbar leaves full ASCII as it is
      /* 27 */ {15, "Ab", {"CODE-39:A+B"}},
      /* 28 */ {16, "59012341234512", {"EAN-13:5901234123457", "EAN-2:12"}},
      /* 29 */ {17, "59012341234567890", {"EAN-13:5901234123457", "EAN-5:67890"}},
      /* 30 */ {18, "963850713", {"EAN-2:13", "EAN-8:96385074"}},
      /* 31 */ {19, "963850752995", {"EAN-5:52995", "EAN-8:96385074"}},
      /* 32 */ {21, "0360002914514", {"EAN-2:14", "UPC-A:036000291452"}},
      /* 33 */ {22, "0360002914524680", {"EAN-5:24680", "UPC-A:036000291452"}},
      /* 34 */ {23, "12345615", {"EAN-2:15", "UPC-E:01234565"}},
      /* 35 */ {24, "12345613579", {"EAN-5:13579", "UPC-E:01234565"}},
      /* 36 */ {28, "1234567890123", {"I2/5:12345678901231"}},
      /* 37 */ {28, "12345678901231", {"I2/5:12345678901231"}},
      /* 38 */ {29, "1234567890123", {"CODE-128:12345678901231"}},
      /* 39 */ {29, "40063813339310", {"CODE-128:400638133393104"}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto &r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    // Slot 28's frame keeps its 10 and 20 dots whatever the module: drawn
    // at one dot per module and enlarged, its gap is the quiet zone of 10
    // modules that readers want.
    const int moduleWidth = r.index == 28 ? 1 : 3;
    const DrawnSymbol symbol = Draw(r.index, moduleWidth, r.data, 60 / moduleWidth);
    ASSERT_GT(symbol.width, 0);
    EXPECT_EQ(ZbarRead(symbol, kBar, 3 / moduleWidth, 40 / (3 / moduleWidth)), Sorted(r.read));
  }
}

// Code 11, MSI and ITF-14, which zbar does not read, have zint's patterns
// of narrow and wide elements.
TEST(Barcode, PatternsOfZint) {
  static const struct {
    int index;
    const char *data;
    const char *zintOptions;
    const char *zintData;
  } rows[] = {
      /* 0 */ {9, "123-45", "-b 1 --vers=1", "123-45"},   // C only
      /* 1 */ {9, "0123456789-", "-b 1", "0123456789-"},  // C and K
      /* 2 */ {9, "999999999", "-b 1 --vers=1", "999999999"},
      /* 3 */ {9, "9999999999", "-b 1", "9999999999"},
      /* 4 */ {10, "1234567890", "-b 47", "1234567890"},
      /* 5 */ {26, "1234567", "-b 47 --vers=1", "1234567"},
      /* 6 */ {26, "12345678901234567890", "-b 47 --vers=1", "123456789012345678"},
      /* 7 */ {5, "12345678901231", "-b 89", "1234567890123"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto &r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    const std::string zint = ZintBars(r.zintOptions, r.zintData);
    ASSERT_FALSE(zint.empty());
    EXPECT_EQ(Elements(Bars(r.index, r.data)), Elements(zint));
  }
  // ITF-14: zint's wide elements are 3 modules as ours.
  const DrawnSymbol itf14 = Draw(28, 1, "1234567890123", 40);
  std::string zint = ZintBars("-b 89", "1234567890123");
  zint.erase(zint.find_last_of('1') + 1);
  EXPECT_EQ(Row(itf14, 20, 30, static_cast<int>(zint.size())), zint);
}

// ---- slot 28's frame and the picture -------------------------------------

TEST(Barcode, BearerFrame) {
  const int rows = 40;
  const DrawnSymbol picture = Draw(28, 2, "1234567890123", rows);
  const DrawnSymbol bare = Draw(5, 2, "12345678901231");
  ASSERT_EQ(picture.width, bare.width + 60);
  const std::string solid(picture.width, '1');
  const std::string inner = std::string(10, '1') + std::string(20, '0') + Row(bare) +
                            std::string(20, '0') + std::string(10, '1');
  for (int y = 0; y < rows; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    EXPECT_EQ(Row(picture, y), y < 10 || y >= rows - 10 ? solid : inner);
  }
  // Fewer than 20 rows: all frame.
  const DrawnSymbol flat = Draw(28, 1, "1234567890123", 15);
  for (int y = 0; y < 15; ++y) EXPECT_EQ(Row(flat, y), std::string(flat.width, '1'));
}

// Every row is row 0, in the caller's colours.
TEST(Barcode, RowsAndColours) {
  const char *data = "Morvane";
  const int width = MV_Barcode_GetBarcodeWidth(8, 2, data);
  std::vector<uint32_t> dots(static_cast<size_t>(width) * 5);
  int w = 0, h = 0;
  ASSERT_EQ(MV_Barcode_GetBarcodeRGBAData(8, 2, 5, 0x11223344u, 0x55667788u, data, dots.data(),
                                          static_cast<int>(dots.size() * 4), &w, &h),
            1);
  EXPECT_EQ(dots[0], 0x55667788u);  // every symbol starts with a bar
  for (const uint32_t d : dots) ASSERT_TRUE(d == 0x11223344u || d == 0x55667788u);
  for (int y = 1; y < 5; ++y)
    EXPECT_TRUE(std::equal(dots.begin(), dots.begin() + width, dots.begin() + y * width));
}

// ---- Code 128 code sets ----------------------------------------------------

std::vector<int> CodeWords(bool (*validate)(std::string_view, int, KxSymbolValues &), int variant,
                           const std::string &data) {
  KxSymbolValues values;
  if (!validate(data, variant, values)) return {};
  return std::vector<int>(values.begin(), values.end() - 1);  // without the check
}

// The automatic sets: start, SHIFT or CODE for bytes of the other of A and
// B, C for runs of four digits, the odd digit of a run first.
TEST(Barcode, Code128AutomaticSets) {
  enum { A = 103, B = 104, C = 105, kShift = 98, kCodeC = 99, kCodeB = 100, kCodeA = 101 };
  static const struct {
    int variant;
    const char *data;
    std::vector<int> words;
  } rows[] = {
      /* 0 */ {0, "1234", {C, 12, 34}},
      /* 1 */ {0, "12", {C, 12}},  // all digits
      /* 2 */ {0, "1", {C, kCodeB, 17}},
      /* 3 */ {0, "123", {C, 12, kCodeB, 19}},
      /* 4 */ {0, "12345", {C, 12, 34, kCodeB, 21}},
      /* 5 */ {0, "123a", {B, 17, 18, 19, 65}},
      /* 6 */ {0, "ab1234", {B, 65, 66, kCodeC, 12, 34}},
      /* 7 */ {0, "ab12345", {B, 65, 66, 17, kCodeC, 23, 45}},
      /* 8 */ {0, "ab123", {B, 65, 66, 17, 18, 19}},
      /* 9 */
      {0,
       "\x01"
       "A",
       {A, 65, 33}},
      /* 10 */
      {0,
       "a\x01"
       "b",
       {B, 65, kShift, 65, 66}},  // b only in B: SHIFT
      /* 11 */ {0, "a\x01\x02", {B, 65, kCodeA, 65, 66}},
      /* 12 */ {0, "a\x01", {B, 65, kCodeA, 65}},  // nothing after: CODE A
                                                   /* 13 */
      {0,
       "\x01"
       "a\x02",
       {A, 65, kShift, 65, 66}},
      /* 14 */
      {0,
       "\x01"
       "ab",
       {A, 65, kCodeB, 65, 66}},
      /* 15 */
      {0,
       "\x01"
       "aB",
       {A, 65, kCodeB, 65, 34}},  // B codable in both
      /* 16 */ {0, "1234\x01\x02", {C, 12, 34, kCodeA, 65, 66}},
      /* 17 */
      {0,
       "1234\x01"
       "a",
       {C, 12, 34, kCodeB, kShift, 65, 65}},
      /* 18 */ {0, "1234\x01", {C, 12, 34, kCodeB, kCodeA, 65}},  // nothing after: CODE A
      /* 19 */ {0, "1234a", {C, 12, 34, kCodeB, 65}},
      /* 20 */
      {0,
       "\x01"
       "12345",
       {A, 65, 17, kCodeC, 23, 45}},
      /* 21 */ {0, "123456789a", {C, 12, 34, 56, 78, kCodeB, 25, 65}},
      /* 22 */ {1, "0112", {C, 102, 1, 12}},  // FNC1 after the start
      /* 23 */ {1, "AB", {B, 102, 33, 34}},
      /* 24 */ {2, "1234567890123", {C, 12, 34, 56, 78, 90, 12, 31}},
      /* 25 */ {2, "12345678901234", {C, 12, 34, 56, 78, 90, 12, 34, kCodeB, 17}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(CodeWords(ValidateCode128, rows[i].variant, rows[i].data), rows[i].words);
  }
  KxSymbolValues values;
  ASSERT_TRUE(ValidateCode128("1234", 0, values));
  EXPECT_EQ(values.back(), 82);  // (105 + 1 x 12 + 2 x 34) mod 103
}

TEST(Barcode, Code128ExplicitSets) {
  enum { A = 103, B = 104, C = 105, kShift = 98, kCodeC = 99, kCodeB = 100, kCodeA = 101 };
  static const struct {
    const char *data;
    std::vector<int> words;  // empty: refused
  } rows[] = {
      /* 0 */ {"\x99"
               "1234",
               {C, 12, 34}},
      /* 1 */ {"abc", {B, 65, 66, 67}},
      /* 2 */
      {"\x98"
       "abc",
       {B, 65, 66, 67}},
      /* 3 */
      {"\x97"
       "AB\x01",
       {A, 33, 34, 65}},
      /* 4 */
      {"a\x92\x01"
       "b",
       {B, 65, kShift, 65, 66}},
      /* 5 */
      {"\x97\x92"
       "a",
       {A, kShift, 65}},
      /* 6 */
      {"\x99"
       "12\x94"
       "ab",
       {C, 12, kCodeB, 65, 66}},
      /* 7 */
      {"\x99"
       "12\x95\x01",
       {C, 12, kCodeA, 65}},
      /* 8 */
      {"a\x93"
       "12",
       {B, 65, kCodeC, 12}},
      /* 9 */
      {"\x96"
       "12",
       {B, 102, 17, 18}},
      /* 10 */
      {"\x99\x96"
       "12",
       {C, 102, 12}},
      /* 11 */
      {"\x90\x91"
       "a",
       {B, 96, 97, 65}},
      /* 12 */ {"\x99", {C}},
      /* 13 */
      {"\x99"
       "123",
       {}},  // a digit alone in C
             /* 14 */
      {"\x99"
       "1a",
       {}},  // a non-digit in C
             /* 15 */
      {"\x97"
       "a",
       {}},                    // 61 is not in A
      /* 16 */ {"\x01", {}},   // 01 is not in B
      /* 17 */ {"a\x92", {}},  // SHIFT with nothing after it
                               /* 18 */
      {"a\x92"
       "b",
       {}},  // b is not in A
             /* 19 */
      {"\x99\x92"
       "12",
       {}},  // SHIFT, FNC2, FNC3 and CODE C are digits in C
             /* 20 */
      {"\x99\x90"
       "12",
       {}},
      /* 21 */
      {"\x99\x93"
       "12",
       {}},
      /* 22 */
      {"\x94"
       "a",
       {}},  // CODE B in B is FNC4
             /* 23 */
      {"\x97\x95"
       "A",
       {}},                    // CODE A in A is FNC4
      /* 24 */ {"a\x97", {}},  // a start character inside
      /* 25 */ {"a\x9a", {}},
      /* 26 */ {"a\x85", {}},
      /* 27 */ {"a\xff", {}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(CodeWords(ValidateCode128Explicit, 0, rows[i].data), rows[i].words);
    EXPECT_EQ(MV_Barcode_GetBarcodeWidth(11, 1, rows[i].data) > 0, !rows[i].words.empty());
  }
}

// ---- refusals --------------------------------------------------------------

// Bad characters, lengths, symbols past 2000 dots, empty slots and bad
// arguments: width 0, and the picture export draws nothing.
TEST(Barcode, Refusals) {
  const std::string a200(200, 'A');
  const std::string digits200(200, '7');
  static const struct {
    int index, moduleWidth;
    std::string data;
  } rows[] = {
      /* 0 */ {0, 1, "1234567890"},  // UPC-A: 10 digits
      /* 1 */ {0, 1, "1234567890a"},
      /* 2 */ {0, 1, "12345678901x"},  // bytes past the 11th are checked too
      /* 3 */ {1, 1, "12345"},
      /* 4 */ {1, 1, "12345a"},
      /* 5 */ {2, 1, "12345678901"},
      /* 6 */ {2, 1, "12345678901234"},
      /* 7 */ {2, 1, "12345678901a"},
      /* 8 */ {3, 1, "123456"},
      /* 9 */ {3, 1, "123456789"},
      /* 10 */ {4, 1, "a"},  // Code 39 has no small letters
      /* 11 */ {4, 1, "A*B"},
      /* 12 */ {5, 1, "12a"},
      /* 13 */ {6, 1, "1E"},
      /* 14 */ {7, 1, "\x80"},
      /* 15 */ {8, 1, "abc\xff"},
      /* 16 */ {9, 1, "1A"},
      /* 17 */ {10, 1, "1-"},
      /* 18 */ {12, 1, "\x80"},
      /* 19 */ {13, 1, "x"},
      /* 20 */ {14, 1, "\x80"},
      /* 21 */ {15, 1, "\xc3\xa9"},
      /* 22 */ {16, 1, "5901234123451"},  // 13 digits: no add-on
      /* 23 */ {16, 1, "590123412345123"},
      /* 24 */ {17, 1, "5901234123451234"},
      /* 25 */ {18, 1, "96385071"},
      /* 26 */ {19, 1, "96385071234"},
      /* 27 */ {21, 1, "036000291451"},
      /* 28 */ {22, 1, "036000291451234"},
      /* 29 */ {23, 1, "1234561"},
      /* 30 */ {24, 1, "1234561234"},
      /* 31 */ {26, 1, "12a"},
      /* 32 */ {28, 1, "123456789012"},    // 12 digits
      /* 33 */ {28, 1, "12345678901230"},  // a 14th digit that is not the check digit
      /* 34 */ {28, 1, "1234567890123x"},
      /* 35 */ {29, 1, "123456789012"},
      /* 36 */ {29, 1, "1234567890123x"},
      /* 37 */ {20, 1, "1"},  // empty slots
      /* 38 */ {25, 1, "1"},
      /* 39 */ {27, 1, "1"},
      /* 40 */ {-1, 1, "1"},
      /* 41 */ {30, 1, "1"},
      /* 42 */ {INT_MIN, 1, "1"},
      /* 43 */ {8, 0, "1"},  // module widths
      /* 44 */ {8, 256, "1"},
      /* 45 */ {8, -3, "1"},
      /* 46 */ {8, 1, ""},  // lengths
      /* 47 */ {8, 1, a200 + "A"},
      /* 48 */ {8, 1, a200},                   // (200 + 3) x 11 + 2 dots
      /* 49 */ {4, 1, std::string(124, 'A')},  // 2016 dots
      /* 50 */ {4, 2, std::string(61, 'A')},
      /* 51 */ {2, 22, "590123412345"},  // 2090 dots: EAN, UPC and
      /* 52 */ {1, 40, "123456"},        // 2 of 5 are refused too
      /* 53 */ {5, 2, digits200},
      /* 54 */ {28, 15, "1234567890123"},      // bars of 2040 dots
      /* 55 */ {17, 14, "59012341234512345"},  // the add-on passes 2000
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto &r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(MV_Barcode_GetBarcodeWidth(r.index, r.moduleWidth, r.data.c_str()), 0);
    std::vector<uint32_t> out(1 << 16, kUntouched);
    ExpectNothingWritten(out, [&](int *w, int *h) {
      return MV_Barcode_GetBarcodeRGBAData(r.index, r.moduleWidth, 2, kSpace, kBar, r.data.c_str(),
                                           out.data(), static_cast<int>(out.size() * 4), w, h);
    });
  }
}

// The last symbols that fit, each at exactly or just under 2000 dots.
TEST(Barcode, WidestSymbols) {
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(4, 1, std::string(123, 'A').c_str()), 2000);
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(4, 2, std::string(60, 'A').c_str()), 1984);
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(2, 21, "590123412345"), 1995);
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(5, 1, std::string(200, '7').c_str()), 1810);
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(28, 14, "1234567890123"), 1904 + 60);
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(8, 255, "1"), 0);
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(1, 39, "123456"), 1989);
  const DrawnSymbol widest = Draw(28, 14, "1234567890123", 3);
  EXPECT_EQ(widest.width, 1964);
}

// Null pointers, sizes of 0 and below, counts far past what fits: 0, and
// nothing written, not even the size outputs.
TEST(Barcode, HostileArguments) {
  const char *data = "1234";
  const int width = MV_Barcode_GetBarcodeWidth(8, 1, data);  // 57
  ASSERT_EQ(width, 57);
  std::vector<uint32_t> out(width * 4 + 1, kUntouched);
  const int exact = width * 4 * 4;
  static const struct {
    int rows;
    bool nullOut;
    int capacity;
  } rows[] = {
      /* 0 */ {4, true, exact},
      /* 1 */ {0, false, exact},
      /* 2 */ {-1, false, exact},
      /* 3 */ {4, false, exact - 1},
      /* 4 */ {4, false, -1},
      /* 5 */ {4, false, INT_MIN},
      /* 6 */ {INT_MAX, false, INT_MAX},  // 57 x 4 x INT_MAX bytes
      /* 7 */ {INT_MAX / 57, false, INT_MAX},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto &r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    ExpectNothingWritten(out, [&](int *w, int *h) {
      return MV_Barcode_GetBarcodeRGBAData(8, 1, r.rows, kSpace, kBar, data,
                                           r.nullOut ? nullptr : out.data(), r.capacity, w, h);
    });
  }
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(8, 1, nullptr), 0);
  EXPECT_EQ(MV_Barcode_GetBarcodeRGBAData(8, 1, 1, kSpace, kBar, nullptr, out.data(), exact,
                                          nullptr, nullptr),
            0);
  // The exact capacity is enough, and the size outputs may be null.
  EXPECT_EQ(MV_Barcode_GetBarcodeRGBAData(8, 1, 4, kSpace, kBar, data, out.data(), exact, nullptr,
                                          nullptr),
            1);
  EXPECT_EQ(out[width * 4], kUntouched);
  // Data without a terminator in its first 201 bytes is refused without
  // reading further (AddressSanitizer watches the end of this buffer).
  const std::vector<char> unterminated(201, 'A');
  EXPECT_EQ(MV_Barcode_GetBarcodeWidth(8, 1, unterminated.data()), 0);
}

}  // namespace
