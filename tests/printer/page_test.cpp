// Page mode and black mark: the fixed commands, the layout record the page
// setters keep, the placement rule over every direction and alignment code,
// the measures of text, barcodes (judged by the renderer's own width) and
// QR codes, rectangles with their 16-bit corners, pictures in the
// stored-graphics form, items of several writes when one fails, bad handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "morvane.h"
#include "support/picture_test_util.h"
#include "printer/KxPosGraphics.h"
#include "support/receipt_test_util.h"
#include "support/bytes.h"

using namespace morvane;
using namespace receipt_test;
using morvane::testing_support::Text;

namespace {

using Call = std::function<int(MV_HANDLE)>;

Bytes Be16(int v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// ESC $ and GS $: where the item goes.
Writes At(int x, int y) { return {Hex("1B 24") + Le16(x), Hex("1D 24") + Le16(y)}; }

// US ( R with its corners.
Bytes PageRect(int x1, int y1, int x2, int y2, int colour) {
  return Hex("1F 28 52 0A 00") + Be16(x1) + Be16(y1) + Be16(x2) + Be16(y2) +
         Bytes{static_cast<uint8_t>(colour), 1};
}

// A port whose page area is 576 x 400 dots, drawn in direction 0.
class PagePort : public RecordedPort {
 public:
  PagePort() {
    EXPECT_EQ(MV_Page_SetPageArea(Handle(), 0, 0, 576, 400), 1);
    TakeWrites();
  }
  // The writes a receipt call makes on this port, which page items end with.
  Writes WritesOf(const Call &call) {
    EXPECT_EQ(call(Handle()), 1);
    return TakeWrites();
  }
  KxPosLayoutState Layout() {
    KxHandleRef ref(Handle());
    return ref->posLayout;
  }
};

const std::vector<Row> &CommandRows() {
  static const std::vector<Row> rows = {
      /*  0 */ {"page mode", MV_Page_SelectPageMode, 1, {Hex("1B 4C")}},
      /*  1 */ {"leave page mode", MV_Page_ExitPageMode, 1, {Hex("1B 53")}},
      /*  2 */ {"print the page", MV_Page_PrintPage, 1, {Hex("1B 0C")}},
      /*  3 */ {"clear the page", MV_Page_ClearPage, 1, {Hex("18")}},
      /*  4 */
      {"area",
       [](MV_HANDLE h) { return MV_Page_SetPageArea(h, 0, 0, 576, 400); },
       1,
       {Hex("1B 57 00 00 00 00 40 02 90 01")}},
      /*  5 */
      {"area cut to 16 bits",
       [](MV_HANDLE h) { return MV_Page_SetPageArea(h, 0x10001, -1, 0x10240, 400); },
       1,
       {Hex("1B 57 01 00 FF FF 40 02 90 01")}},
      /*  6 */
      {"direction",
       [](MV_HANDLE h) { return MV_Page_SetPageDrawDirection(h, 1); },
       1,
       {Hex("1B 54 01")}},
      /*  7 */
      {"direction cut to a byte",
       [](MV_HANDLE h) { return MV_Page_SetPageDrawDirection(h, 0x103); },
       1,
       {Hex("1B 54 03")}},
      /*  8 */
      {"page mode with the settings placement assumes",
       [](MV_HANDLE h) { return MV_Page_SelectPageModeEx(h, 180, 360, 0, 0, 576, 400); },
       1,
       {Hex("1D 50 B4 68"), Hex("1B 4C"), Hex("1B 57 00 00 00 00 40 02 90 01"), Hex("1B 54 00"),
        Hex("1B 33 20"), Hex("1B 20 00"), Hex("1C 53 00 00"), Hex("1D 21 00"), Hex("1D 77 02"),
        Hex("1D 68 3C"), Hex("1D 48 02"), Hex("1D 66 00")}},
      /*  9 */
      {"black mark on", MV_BlackMark_EnableBlackMarkMode, 1, {Hex("1F 1B 1F 80 04 05 06 44")}},
      /* 10 */
      {"black mark off", MV_BlackMark_DisableBlackMarkMode, 1, {Hex("1F 1B 1F 80 04 05 06 66")}},
      /* 11 */
      {"longest search cut to 16 bits",
       [](MV_HANDLE h) { return MV_BlackMark_SetBlackMarkMaxFindLength(h, 0x12345); },
       1,
       {Hex("1F 1B 1F 81 04 05 06 45 23")}},
      /* 12 */ {"next mark", MV_BlackMark_FindNextBlackMark, 1, {Hex("1D 0C")}},
      /* 13 */
      {"print position",
       [](MV_HANDLE h) { return MV_BlackMark_SetBlackMarkPaperPrintPosition(h, 300); },
       1,
       {Hex("1D 28 46 04 00 01 00 2C 01")}},
      /* 14 */
      {"print position -1",
       [](MV_HANDLE h) { return MV_BlackMark_SetBlackMarkPaperPrintPosition(h, -1); },
       1,
       {Hex("1D 28 46 04 00 01 01 01 00")}},
      /* 15 */
      {"cut position -300",
       [](MV_HANDLE h) { return MV_BlackMark_SetBlackMarkPaperCutPosition(h, -300); },
       1,
       {Hex("1D 28 46 04 00 02 01 2C 01")}},
      /* 16 */
      {"cut position 0",
       [](MV_HANDLE h) { return MV_BlackMark_SetBlackMarkPaperCutPosition(h, 0); },
       1,
       {Hex("1D 28 46 04 00 02 00 00 00")}},
      /* 17 */
      {"cut position 70000",
       [](MV_HANDLE h) { return MV_BlackMark_SetBlackMarkPaperCutPosition(h, 70000); },
       1,
       {Hex("1D 28 46 04 00 02 00 70 11")}},
      /* 18 */
      {"the most negative cut position",
       [](MV_HANDLE h) { return MV_BlackMark_SetBlackMarkPaperCutPosition(h, INT_MIN); },
       1,
       {Hex("1D 28 46 04 00 02 01 00 00")}},
      /* 19 */ {"full cut", MV_BlackMark_FullCutBlackMarkPaper, 1, {Hex("1D 56 00")}},
      /* 20 */ {"half cut", MV_BlackMark_HalfCutBlackMarkPaper, 1, {Hex("1D 56 01")}},
  };
  return rows;
}

// One of each item, on any page.
const std::vector<Call> &ItemCalls() {
  static const Bytes dots = Hex("FF FF FF FF");
  static const Bytes png = RampPng(40, 30);
  static const std::vector<Call> calls = {
      [](MV_HANDLE h) { return MV_Page_DrawText(h, -3, -2, "AB"); },
      [](MV_HANDLE h) { return MV_Page_DrawTextInUTF8(h, -3, -2, u"A\u4e2d"); },
      [](MV_HANDLE h) { return MV_Page_DrawTextInGBK(h, -3, -2, u"\u4e2d"); },
      [](MV_HANDLE h) { return MV_Page_DrawTextInBIG5(h, -3, -2, u"\u4e2d"); },
      [](MV_HANDLE h) { return MV_Page_DrawTextInShiftJIS(h, -3, -2, u"\u4e2d"); },
      [](MV_HANDLE h) { return MV_Page_DrawTextInEUCKR(h, -3, -2, u"\u4e2d"); },
      [](MV_HANDLE h) { return MV_Page_DrawBarcode(h, -2, -2, 73, "ABC"); },
      [](MV_HANDLE h) { return MV_Page_DrawQRCode(h, -2, -2, 0, 2, "AB"); },
      [](MV_HANDLE h) { return MV_Page_DrawBox(h, -2, -2, 100, 50, 2, 1); },
      [](MV_HANDLE h) {
        return MV_Page_DrawRasterImageFromPixels(h, -2, -3, dots.data(), 4, 10, 2, 2, 1, 0);
      },
      [](MV_HANDLE h) {
        return MV_Page_DrawRasterImageFromData(h, -2, -3, 20, 0, png.data(),
                                               static_cast<int>(png.size()), 1);
      },
      [](MV_HANDLE h) { return MV_Page_SelectPageModeEx(h, 180, 180, 0, 0, 576, 400); },
  };
  return calls;
}

}  // namespace

TEST(PageCommands, EachCallMakesItsWrites) {
  RecordedPort port;
  ExpectRows(port, CommandRows());
}

TEST(PageCommands, NoHandleNoPortNoCommand) {
  ForEachBadHandle([](MV_HANDLE h) {
    ExpectRowsFail(h, CommandRows());
    for (size_t i = 0; i < ItemCalls().size(); ++i) EXPECT_EQ(ItemCalls()[i](h), 0) << "item " << i;
    EXPECT_EQ(MV_Page_DrawRect(h, 0, 0, 10, 10, 1), 0);
  });
}

// The area and direction are kept whole, and only once their command went
// out; page mode's full selection resets the receipt settings it sends.
TEST(PageLayoutState, KeptOnceWritten) {
  PagePort port;
  MV_HANDLE h = port.Handle();
  ASSERT_EQ(MV_Page_SetPageArea(h, 5, 6, 0x10240, -7), 1);
  ASSERT_EQ(MV_Page_SetPageDrawDirection(h, 0x103), 1);
  KxPosLayoutState s = port.Layout();
  EXPECT_EQ(s.pageAreaWidth, 0x10240);
  EXPECT_EQ(s.pageAreaHeight, -7);
  EXPECT_EQ(s.pageDrawDirection, 0x103);

  RefuseWrite refuseFirst(0);
  port.SetFilter(&refuseFirst);
  EXPECT_EQ(MV_Page_SetPageArea(h, 0, 0, 1, 2), 0);
  port.SetFilter(nullptr);
  RefuseWrite refuseAgain(0);
  port.SetFilter(&refuseAgain);
  EXPECT_EQ(MV_Page_SetPageDrawDirection(h, 2), 0);
  port.SetFilter(nullptr);
  s = port.Layout();
  EXPECT_EQ(s.pageAreaWidth, 0x10240);
  EXPECT_EQ(s.pageAreaHeight, -7);
  EXPECT_EQ(s.pageDrawDirection, 0x103);

  ASSERT_EQ(MV_Pos_SetTextScale(h, 1, 2), 1);
  ASSERT_EQ(MV_Pos_SetBarcodeUnitWidth(h, 3), 1);
  ASSERT_EQ(MV_Pos_SetBarcodeHeight(h, 100), 1);
  ASSERT_EQ(MV_Pos_SetBarcodeReadableTextPosition(h, 1), 1);
  ASSERT_EQ(MV_Pos_SetBarcodeReadableTextFontType(h, 1), 1);
  const KxPosLayoutState before = port.Layout();
  // Refused at its direction (the fourth write): the area is new, the rest
  // as it was.
  RefuseWrite refuseDirection(3);
  port.SetFilter(&refuseDirection);
  EXPECT_EQ(MV_Page_SelectPageModeEx(h, 0, 0, 0, 0, 300, 200), 0);
  port.SetFilter(nullptr);
  s = port.Layout();
  EXPECT_EQ(s.pageAreaWidth, 300);
  EXPECT_EQ(s.pageAreaHeight, 200);
  EXPECT_EQ(s.pageDrawDirection, before.pageDrawDirection);
  EXPECT_EQ(s.textWidthScale, 1);
  EXPECT_EQ(s.barcodeHeight, 100);

  ASSERT_EQ(MV_Page_SelectPageModeEx(h, 0, 0, 0, 0, 576, 400), 1);
  s = port.Layout();
  const int32_t fields[] = {s.textWidthScale,
                            s.textHeightScale,
                            s.barcodeUnitWidth,
                            s.barcodeHeight,
                            s.barcodeReadableTextPosition,
                            s.barcodeReadableTextFontType,
                            s.pageAreaWidth,
                            s.pageAreaHeight,
                            s.pageDrawDirection};
  EXPECT_EQ(std::vector<int32_t>(std::begin(fields), std::end(fields)),
            (std::vector<int32_t>{0, 0, 2, 60, 2, 0, 576, 400, 0}));
}

// The placement rule, through the rectangle, whose corners show where the
// item went: every direction and every alignment code.
TEST(PagePlacement, EveryDirectionAndAlignment) {
  struct Case {
    int direction, x, y, width, height;
    int x0, y0;
  };
  const Case cases[] = {
      /*  0 */ {0, -1, -1, 100, 50, 0, 0},
      /*  1 */ {0, -2, -2, 100, 50, 238, 175},
      /*  2 */ {0, -3, -3, 100, 50, 476, 350},
      /*  3 */ {0, 7, 9, 100, 50, 7, 9},
      /*  4 */ {0, -4, -100, 100, 50, -4, -100},  // other negatives are sent as they are
      /*  5 */ {0, -2, -2, 101, 51, 237, 174},
      /*  6 */ {2, -2, -3, 100, 50, 238, 350},
      /*  7 */ {1, -1, -1, 100, 50, 0, 0},
      /*  8 */ {1, -2, -2, 100, 50, 150, 263},  // x runs along the area's height
      /*  9 */ {1, -3, -3, 100, 50, 300, 526},
      /* 10 */ {3, -3, -2, 100, 50, 300, 263},
      /* 11 */ {4, -2, -3, 100, 50, -2, -3},  // no extent: only the start resolves
      /* 12 */ {4, -1, -1, 100, 50, 0, 0},
      /* 13 */ {-1, -3, -2, 100, 50, -3, -2},
      /* 14 */ {0x100, -3, -1, 100, 50, -3, 0},  // the direction is kept whole
      /* 15 */ {0, -3, -3, 700, 500, 0, 0},      // cut to the area
      /* 16 */ {1, -3, -3, 700, 50, -176, 526},  // cut by the width whatever the direction
      /* 17 */ {1, -2, -1, 401, 50, 0, 0},       // -1 / 2 rounds toward 0
  };
  PagePort port;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    ASSERT_EQ(MV_Page_SetPageDrawDirection(port.Handle(), c.direction), 1);
    port.TakeWrites();
    EXPECT_EQ(MV_Page_DrawRect(port.Handle(), c.x, c.y, c.width, c.height, 1), 1) << "case " << i;
    EXPECT_EQ(port.TakeWrites(),
              Writes{PageRect(c.x0, c.y0, c.x0 + c.width - 1, c.y0 + c.height - 1, 1)})
        << "case " << i;
  }
}

// Rectangles and boxes: corners big-endian, sums cut to 16 bits, the box's
// inside in the other colour.
TEST(PagePlacement, RectanglesAndBoxes) {
  PagePort port;
  ExpectRows(port,
             {
                 /* 0 */
                 {"centred and at the end",
                  [](MV_HANDLE h) { return MV_Page_DrawRect(h, -2, -3, 100, 50, 1); },
                  1,
                  {Hex("1F 28 52 0A 00 00 EE 01 5E 01 51 01 8F 01 01")}},
                 /* 1 */
                 {"a corner past 16 bits",
                  [](MV_HANDLE h) { return MV_Page_DrawRect(h, 65530, 0, 10, 1, 0x102); },
                  1,
                  {Hex("1F 28 52 0A 00 FF FA 00 00 00 03 00 00 02 01")}},
                 /* 2 */
                 {"box",
                  [](MV_HANDLE h) { return MV_Page_DrawBox(h, 0, 0, 100, 50, 2, 1); },
                  1,
                  {PageRect(0, 0, 99, 49, 1), PageRect(2, 2, 97, 47, 0)}},
                 /* 3 */
                 {"box: border a byte, colour 0 inside 1, corners cut before the inset",
                  [](MV_HANDLE h) { return MV_Page_DrawBox(h, 5, 5, 65532, 1, 0x103, 0x200); },
                  1,
                  {PageRect(5, 5, 0, 5, 0), PageRect(8, 8, -3, 2, 1)}},
                 /* 4 */
                 {"box placed",
                  [](MV_HANDLE h) { return MV_Page_DrawBox(h, -3, -2, 100, 50, 10, 7); },
                  1,
                  {PageRect(476, 175, 575, 224, 7), PageRect(486, 185, 565, 214, 0)}},
             });
}

// The narrow text's first placement, from the state a handle starts with.
TEST(PageText, TheInitialState) {
  RecordedPort port;
  EXPECT_EQ(MV_Page_DrawText(port.Handle(), 0, 0, "AB"), 1);
  EXPECT_EQ(port.TakeWrites(), (Writes{Hex("1B 24 00 00"), Hex("1D 24 15 00"), Hex("41 42")}));
}

// Text is as wide as its cells up to the first control character, as tall
// as the taller cell, and hangs from its baseline 3 dots above the bottom.
TEST(PageText, MeasuredByItsCells) {
  PagePort port;
  const Row rows[] = {
      /*  0 */
      {"narrow text", [](MV_HANDLE h) { return MV_Page_DrawText(h, -3, -2, "AB"); }, 1,
       At(552, 209) + Writes{Hex("41 42")}},
      /*  1 */
      {"single- and multi-byte cells",
       [](MV_HANDLE h) { return MV_Page_DrawTextInUTF8(h, -3, -2, u"A\u4e2d"); }, 1,
       At(540, 209) + Writes{Hex("41 E4 B8 AD")}},
      /*  2 */
      {"GBK", [](MV_HANDLE h) { return MV_Page_DrawTextInGBK(h, -1, -1, u"\u4e2d"); }, 1,
       At(0, 21) + Writes{Hex("D6 D0")}},
      /*  3 */
      {"BIG5", [](MV_HANDLE h) { return MV_Page_DrawTextInBIG5(h, -3, 10, u"\u4e2d\u4e2d"); }, 1,
       At(528, 31) + Writes{Hex("A4 A4 A4 A4")}},
      /*  4 */
      {"SHIFT-JIS", [](MV_HANDLE h) { return MV_Page_DrawTextInShiftJIS(h, 0, -3, u"\u4e2d"); }, 1,
       At(0, 397) + Writes{Hex("92 86")}},
      /*  5 */
      {"EUC-KR", [](MV_HANDLE h) { return MV_Page_DrawTextInEUCKR(h, -2, 0, u"\u4e2d"); }, 1,
       At(276, 21) + Writes{Hex("F1 E9")}},
      /*  6 */
      {"scales", [](MV_HANDLE h) { return MV_Pos_SetTextScale(h, 1, 2); }, 1, {Hex("1D 21 12")}},
      /*  7 */
      {"scaled text", [](MV_HANDLE h) { return MV_Page_DrawText(h, -3, -2, "AB"); }, 1,
       At(528, 233) + Writes{Hex("41 42")}},
      /*  8 */
      {"scales off",
       [](MV_HANDLE h) { return MV_Pos_SetTextScale(h, 0, 0); },
       1,
       {Hex("1D 21 00")}},
      /*  9 */
      {"up to a control character",
       [](MV_HANDLE h) { return MV_Page_DrawText(h, -3, -1, "AB\nCD"); }, 1,
       At(552, 21) + Writes{Text("AB\nCD")}},
      /* 10 */
      {"nothing before a control character",
       [](MV_HANDLE h) { return MV_Page_DrawText(h, -3, -1, "\tAB"); }, 1,
       At(576, 21) + Writes{Text("\tAB")}},
      /* 11 */
      {"a surrogate pair is two multi-byte cells",
       [](MV_HANDLE h) { return MV_Page_DrawTextInUTF8(h, -3, -1, u"\U0001F600"); }, 1,
       At(528, 21) + Writes{Hex("F0 9F 98 80")}},
      /* 12 */
      {"a negative y stays", [](MV_HANDLE h) { return MV_Page_DrawText(h, -3, -5, "AB"); }, 1,
       At(552, -5) + Writes{Hex("41 42")}},
      /* 13 */
      {"no text: where it was asked, and no text to print",
       [](MV_HANDLE h) { return MV_Page_DrawText(h, -3, -2, nullptr); }, 0, At(-3, -2)},
      /* 14 */
      {"no wide text", [](MV_HANDLE h) { return MV_Page_DrawTextInBIG5(h, 4, 5, nullptr); }, 0,
       At(4, 5)},
      /* 15 */
      {"measured, but GBK lacks it",
       [](MV_HANDLE h) { return MV_Page_DrawTextInGBK(h, -3, -1, u"\u0e01"); }, 0, At(552, 21)},
      /* 16 */
      {"a direction with no extent",
       [](MV_HANDLE h) { return MV_Page_SetPageDrawDirection(h, 5); },
       1,
       {Hex("1B 54 05")}},
      /* 17 */
      {"an unresolved y stays", [](MV_HANDLE h) { return MV_Page_DrawText(h, -2, -2, "AB"); }, 1,
       At(-2, -2) + Writes{Hex("41 42")}},
  };
  ExpectRows(port, std::vector<Row>(std::begin(rows), std::end(rows)));
}

// Narrow text is measured in the wide characters of the user's locale.
TEST(PageText, NarrowTextInTheUsersLocale) {
  PagePort port;
  struct Case {
    const char *locale;
    const char *text;
    int x0;
  };
  const Case cases[] = {
      /* 0 */ {"C.UTF-8", "\xC3\xA9", 564},      // one single-byte cell
      /* 1 */ {"C.UTF-8", "\xE4\xB8\xAD", 552},  // one multi-byte cell
      /* 2 */ {"C", "\xC3\xA9", 528},            // two bytes widened past FF
      /* 3 */ {"C", "\xE4\xB8\xAD", 504},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    UserLocaleIs locale(c.locale);
    EXPECT_EQ(MV_Page_DrawText(port.Handle(), -3, -1, c.text), 1) << "case " << i;
    EXPECT_EQ(port.TakeWrites(), At(c.x0, 21) + Writes{Text(c.text)}) << "case " << i;
  }
}

// A barcode is as wide as the renderer draws its symbol at the unit width
// (symbologies 0-8 and 65-73 only), as tall as its bars and readable text,
// and hangs from the bottom of its bars.
TEST(PageBarcode, MeasuredByTheRenderer) {
  struct Case {
    int position, font, unitWidth, height;
    int symbology;
    std::string data;
    int slot;  // the renderer's index, -1 for none
    int y, y0;
  };
  const std::string longest(200, '7'), tooLong(201, '7');
  const Case cases[] = {
      /*  0 */ {2, 0, 2, 60, 73, "ABC", 8, -2, 217},  // h = 84
      /*  1 */ {2, 0, 2, 60, 8, "ABC", 8, -2, 217},
      /*  2 */ {2, 0, 2, 60, 65, "01234567890", 0, -2, 217},
      /*  3 */ {2, 0, 2, 60, 0, "01234567890", 0, -2, 217},
      /*  4 */ {2, 0, 2, 60, 67, "123456789012", 2, -2, 217},
      /*  5 */ {2, 0, 2, 60, 69, "CODE39", 4, -2, 217},
      /*  6 */ {2, 0, 2, 60, 70, "1234", 5, -2, 217},
      /*  7 */ {2, 0, 2, 60, 71, "A123B", 6, -2, 217},
      /*  8 */ {2, 0, 2, 60, 72, "ABC", 7, -2, 217},
      /*  9 */ {2, 0, 2, 60, 9, "ABC", -1, -2, 217},
      /* 10 */ {2, 0, 2, 60, 74, "ABC", -1, -2, 217},
      /* 11 */ {2, 0, 2, 60, 64, "ABC", -1, -2, 217},
      /* 12 */ {2, 0, 2, 60, 73, "", -1, -2, 217},       // no data, no modules
      /* 13 */ {2, 0, 1, 60, 70, longest, 5, -2, 217},   // the most the renderer takes
      /* 14 */ {2, 0, 1, 60, 70, tooLong, -1, -2, 217},  // one byte more: none
      /* 15 */ {2, 0, 2, 60, 0, "ABC", -1, -2, 217},     // refused by UPC-A
      /* 16 */ {0, 0, 2, 60, 73, "ABC", 8, -2, 229},     // h = 60
      /* 17 */ {1, 0, 2, 60, 73, "ABC", 8, -2, 241},     // text above moves the bars down
      /* 18 */ {3, 0, 2, 60, 73, "ABC", 8, -2, 229},     // h = 108
      /* 19 */ {3, 1, 2, 60, 73, "ABC", 8, -3, 381},     // font B: 18 dots of text
      /* 20 */ {1, 2, 2, 60, 73, "ABC", 8, -2, 238},
      /* 21 */ {0x102, 0, 2, 60, 73, "ABC", 8, -2, 217},  // kept whole, read by its bits
      /* 22 */ {2, 0, 2, 300, 73, "ABC", 8, -2, 337},     // kept whole, not the byte sent
      /* 23 */ {2, 0, 2, 500, 73, "ABC", 8, -2, 499},     // cut to the area, the drop is not
      /* 24 */ {2, 0, 3, 60, 73, "ABC", 8, -2, 217},
      /* 25 */ {2, 0, 2, 60, 73, "ABC", 8, 5, 64},
      /* 26 */ {2, 0, 2, 60, 73, "ABC", 8, -7, -7},
  };
  PagePort port;
  MV_HANDLE h = port.Handle();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    ASSERT_EQ(MV_Pos_SetBarcodeReadableTextPosition(h, c.position), 1);
    ASSERT_EQ(MV_Pos_SetBarcodeReadableTextFontType(h, c.font), 1);
    ASSERT_EQ(MV_Pos_SetBarcodeUnitWidth(h, c.unitWidth), 1);
    ASSERT_EQ(MV_Pos_SetBarcodeHeight(h, c.height), 1);
    port.TakeWrites();
    const int width =
        c.slot < 0 ? 0 : MV_Barcode_GetBarcodeWidth(c.slot, c.unitWidth, c.data.c_str());
    EXPECT_EQ(width > 0, c.slot >= 0) << "case " << i;
    const Writes printed = port.WritesOf(
        [&](MV_HANDLE p) { return MV_Pos_PrintBarcode(p, c.symbology, c.data.c_str()); });
    EXPECT_EQ(MV_Page_DrawBarcode(h, -3, c.y, c.symbology, c.data.c_str()), 1) << "case " << i;
    EXPECT_EQ(port.TakeWrites(), At(576 - std::min(width, 576), c.y0) + printed) << "case " << i;
  }
}

// A QR code is as wide as the string encoder's symbol at the unit width.
TEST(PageQrCode, MeasuredBySymbolWidth) {
  struct Case {
    int unitWidth, x, y, version, level;
    std::string data;
    int x0, y0;
  };
  const Case cases[] = {
      /* 0 */ {2, -3, -3, 0, 2, "AB", 534, 358},  // 21 modules
      /* 1 */ {2, -2, -2, 5, 1, "AB", 251, 163},  // version 5: 37
      /* 2 */ {2, -2, -2, 40, 4, "AB", 111, 23},  // 177
      // Digits take the denser numeric mode: 40 fit version 1 at level L.
      /* 3 */ {2, -3, -3, 0, 1, std::string(40, '7'), 534, 358},
      /* 4 */ {2, -3, -3, 0, 0, "AB", 576, 400},  // no level 0: nothing measured
      /* 5 */ {2, -3, -3, 0, 5, "AB", 576, 400},
      /* 6 */ {2, -3, -3, 41, 1, "AB", 576, 400},
      /* 7 */ {4, -3, -3, 0, 2, "AB", 492, 316},
      /* 8 */ {2, 10, 20, 0, 2, "AB", 10, 20},
  };
  PagePort port;
  MV_HANDLE h = port.Handle();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    ASSERT_EQ(MV_Pos_SetBarcodeUnitWidth(h, c.unitWidth), 1);
    port.TakeWrites();
    const Writes printed = port.WritesOf(
        [&](MV_HANDLE p) { return MV_Pos_PrintQRCode(p, c.version, c.level, c.data.c_str()); });
    EXPECT_EQ(MV_Page_DrawQRCode(h, c.x, c.y, c.version, c.level, c.data.c_str()), 1)
        << "case " << i;
    EXPECT_EQ(port.TakeWrites(), At(c.x0, c.y0) + printed) << "case " << i;
  }
  // No data: measured as nothing, and nothing to print.
  EXPECT_EQ(MV_Page_DrawQRCode(h, -3, -3, 0, 2, nullptr), 0);
  EXPECT_EQ(port.TakeWrites(), At(576, 400));
}

// Pictures are stored as downloaded graphics and hang from their last row.
TEST(PagePictures, StoredAndPlaced) {
  PagePort port;
  MV_HANDLE h = port.Handle();
  const Bytes dots = Hex("FF FF FF FF");  // 10 dots wide, two rows, pad bits set
  EXPECT_EQ(MV_Page_DrawRasterImageFromPixels(h, -2, -3, dots.data(), 4, 10, 2, 2, 1, 0), 1);
  EXPECT_EQ(port.TakeWrites(),
            At(283, 399) + Writes{Hex("1D 38 4C 1A 00 00 00 30 70 30 01 01 31 10 00 08 00 "
                                      "FF C0 FF C0 00 00 00 00 00 00 00 00 00 00 00 00 "
                                      "1D 38 4C 02 00 00 00 30 02")});

  const RampPicture ramp;
  Bytes stored;
  ASSERT_TRUE(StoredGraphicsCommand(ramp.Raster(20, 15, 1), stored));
  EXPECT_EQ(MV_Page_DrawRasterImageFromData(h, -3, -1, 20, 0, ramp.Data(), ramp.Length(), 1), 1);
  EXPECT_EQ(port.TakeWrites(), At(556, 14) + Writes{stored});
  EXPECT_EQ(MV_Page_DrawRasterImageFromFile(h, 7, 10, 0, 15, ramp.Path().c_str(), 1), 1);
  EXPECT_EQ(port.TakeWrites(), At(7, 24) + Writes{stored});

  // Pictures that cannot be made send nothing, not even their position.
  const Bytes notAPicture = Text("not a picture");
  const Call refused[] = {
      /* 0 */
      [&](MV_HANDLE p) {
        return MV_Page_DrawRasterImageFromData(p, 0, 0, 1, 0, ramp.Data(), ramp.Length(), 0);
      },
      /* 1 */
      [&](MV_HANDLE p) {
        return MV_Page_DrawRasterImageFromFile(p, 0, 0, 0, 0, ramp.Path().c_str(), 3);
      },
      /* 2 */
      [&](MV_HANDLE p) {
        return MV_Page_DrawRasterImageFromData(p, 0, 0, 0, 0, notAPicture.data(),
                                               static_cast<int>(notAPicture.size()), 0);
      },
      /* 3 */
      [&](MV_HANDLE p) { return MV_Page_DrawRasterImageFromData(p, 0, 0, 0, 0, nullptr, 9, 0); },
      /* 4 */
      [&](MV_HANDLE p) {
        return MV_Page_DrawRasterImageFromFile(p, 0, 0, 0, 0, "/nonexistent.png", 0);
      },
      /* 5 */
      [&](MV_HANDLE p) {
        return MV_Page_DrawRasterImageFromPixels(p, 0, 0, dots.data(), 3, 10, 2, 2, 1, 0);
      },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(refused[i](h), 0) << "call " << i;
    EXPECT_EQ(port.TakeWrites(), Writes{}) << "call " << i;
  }
}

// Every item of several writes reports 1 only when each write went out, and
// stops at the first that failed: a position refused sends no item, a
// box's first rectangle refused no second one.
TEST(PageItems, EveryWriteIsNeeded) {
  for (size_t i = 0; i < ItemCalls().size(); ++i)
    ExpectEveryWriteNeeded(("item " + std::to_string(i)).c_str(), ItemCalls()[i]);
}
