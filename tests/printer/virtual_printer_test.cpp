// The simulator's paper, seen through the SDK: what the exports send comes
// out on PNG sheets, read back here by zbarimg, by a FreeType of the test's
// own and dot by dot.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <iconv.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <png.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "morvane.h"
#include "morvane_sim/simulator.h"
#include "support/scratch_dir.h"
#include "support/sim_host.h"
#include "support/symbol_reader.h"
#include "support/wait.h"

namespace {

using morvane::testing_support::Eventually;
using morvane::testing_support::ScratchDir;
using morvane::testing_support::SimHost;

constexpr char kFont[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// A sheet as read back from its PNG: true for black.
struct Sheet {
  int width = 0;
  int height = 0;
  std::vector<bool> dots;

  bool at(int x, int y) const { return dots[static_cast<size_t>(y) * width + x]; }
  int black(int x0, int y0, int x1, int y1) const {  // in [x0, x1) x [y0, y1)
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += at(x, y);
    return n;
  }
  int black() const { return black(0, 0, width, height); }
  // What zbarimg reads in the whole sheet.
  std::vector<std::string> symbols() const {
    DrawnSymbol s{width, height, {}};
    for (bool d : dots) s.dots.push_back(d ? 1 : 0);
    return ZbarRead(s, 1, 2, 16);
  }
};

Sheet ReadPng(const std::string &path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Sheet sheet;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return sheet;
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return sheet;
  sheet.width = image.width;
  sheet.height = image.height;
  for (png_byte g : grey) sheet.dots.push_back(g < 0x80);
  return sheet;
}

// The simulator playing the printer on loopback, its sheets in a scratch
// folder, and an SDK handle to it.
class VirtualPrinter : public testing::Test {
 protected:
  // What a fixture changes before the simulator starts.
  virtual void Configure(mvsim::SimConfig &) {}

  void SetUp() override {
    mvsim::SimConfig config = SimHost::PrinterConfig();
    config.printer.behaviour.status_interval_ms = 0;
    config.printer.paper.out_dir = dir_.Path();
    Configure(config);
    host_ = std::make_unique<SimHost>(config);
    ASSERT_TRUE(host_->Started()) << host_->Error();
    sim_ = &host_->sim();
    h = Open();
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override {
    if (h) MV_Port_Close(h);
    host_.reset();
  }

  MV_HANDLE Open() { return MV_Port_OpenTcp(nullptr, "127.0.0.1", sim_->tcp_port(), 3000, 0); }

  // The next sheet once it is written.
  Sheet NextSheet() {
    const size_t n = ++sheets_read_;
    if (!Eventually([&] { return sim_->printer_counters().sheets.size() >= n; })) return Sheet();
    return ReadPng(sim_->printer_counters().sheets[n - 1]);
  }
  size_t SheetsWritten() { return sim_->printer_counters().sheets.size(); }

  ScratchDir dir_;
  std::unique_ptr<SimHost> host_;
  mvsim::Simulator *sim_ = nullptr;  // the host's
  MV_HANDLE h = nullptr;
  size_t sheets_read_ = 0;
};

// ---- Barcodes and QR codes decode to what was sent ----

struct SymbolCase {
  const char *name;
  int (*print)(MV_HANDLE);
  std::vector<std::string> read;  // zbarimg's lines, sorted
};

const SymbolCase kSymbols[] = {
    /* 0 */ {"UPC-A",
             [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 65, "01234567890"); },
             {"UPC-A:012345678905"}},
    /* 1 */
    {"EAN-13",
     [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 67, "590123412345"); },
     {"EAN-13:5901234123457"}},
    /* 2 */
    {"EAN-8", [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 3, "9638507"); }, {"EAN-8:96385074"}},
    /* 3 */
    {"Code 39",
     [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 69, "MORVANE-39"); },
     {"CODE-39:MORVANE-39"}},
    /* 4 */
    {"ITF", [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 70, "12345678"); }, {"I2/5:12345678"}},
    /* 5 */
    {"Codabar",
     [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 71, "A40156B"); },
     {"Codabar:A40156B"}},
    /* 6 */
    {"Code 93",
     [](MV_HANDLE h) { return MV_Pos_PrintBarcode(h, 72, "CODE93"); },
     {"CODE-93:CODE93"}},
    /* 7 */
    {"Code 128 sets B and C",
     [](MV_HANDLE h) { return MV_Pos_PrintBarcode_Code128Auto(h, "AB1234567"); },
     {"CODE-128:AB1234567"}},
    /* 8 */
    {"QR code",
     [](MV_HANDLE h) { return MV_Pos_PrintQRCode(h, 0, 2, "https://example.org/mv"); },
     {"QR-Code:https://example.org/mv"}},
    /* 9 */
    {"QR code, function form",
     [](MV_HANDLE h) { return MV_Pos_PrintQRCodeUseEpsonCmd(h, 4, 3, "function form"); },
     {"QR-Code:function form"}},
    /* 10 */
    {"two QR codes",
     [](MV_HANDLE h) {
       return MV_Pos_PrintDoubleQRCode(h, 3, 16, 0, 1, "left", 300, 0, 1, "right");
     },
     {"QR-Code:left", "QR-Code:right"}},
};

TEST_F(VirtualPrinter, EverySymbolDecodesToTheDataSent) {
  ASSERT_TRUE(MV_Pos_SetBarcodeUnitWidth(h, 2) && MV_Pos_SetBarcodeHeight(h, 80) &&
              MV_Pos_SetBarcodeReadableTextPosition(h, 3));  // text above and below
  for (const SymbolCase &c : kSymbols) {
    ASSERT_EQ(c.print(h), 1) << c.name;
    ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
    EXPECT_EQ(NextSheet().symbols(), c.read) << c.name;
  }
}

// PDF417, which zbarimg does not read: a symbol as wide as its columns and
// module width make it, as high as its rows and row height.
struct Pdf417Case {
  int columns, rows, module_width, row_height;
};

TEST_F(VirtualPrinter, PrintsPdf417AtItsSize) {
  const Pdf417Case cases[] = {{4, 10, 2, 3}, {2, 20, 3, 2}, {6, 6, 1, 8}, {3, 12, 4, 4}};
  for (const Pdf417Case &c : cases) {
    const std::string name = std::to_string(c.columns) + " x " + std::to_string(c.rows) + ", " +
                             std::to_string(c.module_width) + " dots, rows " +
                             std::to_string(c.row_height);
    ASSERT_EQ(MV_Pos_PrintPDF417BarcodeUseEpsonCmd(h, c.columns, c.rows, c.module_width,
                                                   c.row_height, 2, 0, "PDF417 on paper"),
              1);
    ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
    const Sheet s = NextSheet();
    // Start, left indicator, the data columns, right indicator: 17 modules
    // each; the stop: 18.
    int right = 0;
    for (int x = 0; x < s.width; ++x)
      if (s.black(x, 0, x + 1, s.height) > 0) right = x;
    EXPECT_EQ(right + 1, (17 * (c.columns + 3) + 18) * c.module_width) << name;
    EXPECT_EQ(s.height, c.rows * c.row_height * c.module_width) << name;
  }
}

// ---- Pictures come out dot for dot ----

TEST_F(VirtualPrinter, RasterPicturesLandDotForDotInEachFraming) {
  constexpr int kWidth = 100, kHeight = 60, kStride = 13, kMargin = 16;
  auto dot = [](int x, int y) {
    return x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1 || (x * 7 + y * 3) % 5 == 0;
  };
  std::vector<unsigned char> pixels(kStride * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (dot(x, y)) pixels[y * kStride + x / 8] |= 0x80 >> (x % 8);
  ASSERT_EQ(MV_Pos_SetPrintAreaLeftMargin(h, kMargin), 1);
  for (int compression : {0, 1, 2}) {
    ASSERT_EQ(MV_Pos_PrintRasterImageFromPixels(h, pixels.data(), static_cast<int>(pixels.size()),
                                                kWidth, kHeight, kStride, 1, 0, compression),
              1);
    ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
    const Sheet s = NextSheet();
    ASSERT_EQ(s.height, kHeight) << "compression " << compression;
    int wrong = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const bool inside = x >= kMargin && x < kMargin + kWidth;
        wrong += s.at(x, y) != (inside && dot(x - kMargin, y));
      }
    EXPECT_EQ(wrong, 0) << "compression " << compression;
  }
}

// ---- Page mode and labels: items where the placement rule puts them ----

TEST_F(VirtualPrinter, PageItemsLandWhereThePlacementRulePutsThem) {
  ASSERT_EQ(MV_Page_SelectPageModeEx(h, 0, 0, 0, 0, 576, 400), 1);
  ASSERT_EQ(MV_Page_DrawRect(h, -2, -3, 100, 50, 1), 1);  // (238, 350) to (337, 399)
  ASSERT_EQ(MV_Page_DrawText(h, 0, 0, "AB"), 1);          // a 24 x 24 cell at the top left
  ASSERT_EQ(MV_Page_DrawQRCode(h, -3, -1, 0, 2, "page mode qr"), 1);  // the top right
  ASSERT_EQ(MV_Page_DrawBarcode(h, 0, 100, 73, "{BPage"), 1);         // bars from y 100, 60 high
  const std::vector<unsigned char> block(2 * 8, 0xFF);                // 16 x 8, all black
  ASSERT_EQ(MV_Page_DrawRasterImageFromPixels(h, 300, 100, block.data(), 16, 16, 8, 2, 1, 0), 1);
  ASSERT_EQ(MV_Page_PrintPage(h), 1);
  const Sheet s = NextSheet();
  ASSERT_EQ(s.width, 576);
  ASSERT_EQ(s.height, 400);
  EXPECT_EQ(s.black(238, 350, 338, 400), 100 * 50);
  EXPECT_EQ(s.black(0, 200, 576, 400), 100 * 50);
  EXPECT_GT(s.black(0, 0, 24, 24), 0);
  EXPECT_EQ(s.black(0, 0, 200, 100), s.black(0, 0, 24, 24));
  // Code 128 begins with a bar.
  EXPECT_EQ(s.black(0, 95, 2, 165), 2 * 60);
  EXPECT_GT(s.black(0, 160, 200, 200), 0);  // its text below
  EXPECT_EQ(s.black(300, 100, 316, 108), 16 * 8);
  EXPECT_EQ(s.black(250, 80, 400, 200), 16 * 8);
  // The QR code's corner module is black: the symbol touches the page's
  // right edge and top.
  EXPECT_TRUE(s.at(575, 0));
  EXPECT_EQ(s.symbols(), (std::vector<std::string>{"CODE-128:Page", "QR-Code:page mode qr"}));
}

TEST_F(VirtualPrinter, PageInAnotherDirectionTurnsOnPaper) {
  ASSERT_EQ(MV_Page_SelectPageModeEx(h, 0, 0, 0, 0, 576, 400), 1);
  ASSERT_EQ(MV_Page_SetPageDrawDirection(h, 1), 1);
  // Bottom to top from the bottom left: x runs up the paper, y to the right.
  ASSERT_EQ(MV_Page_DrawRect(h, 0, 0, 40, 10, 1), 1);
  ASSERT_EQ(MV_Page_PrintPage(h), 1);
  const Sheet s = NextSheet();
  ASSERT_EQ(s.height, 400);
  EXPECT_EQ(s.black(0, 360, 10, 400), 40 * 10);
  EXPECT_EQ(s.black(), 40 * 10);
}

TEST_F(VirtualPrinter, LabelItemsLandAtTheirPositionsOnEveryCopy) {
  ASSERT_EQ(MV_Label_PageBegin(h, 0, 0, 400, 240, 0), 1);
  ASSERT_EQ(MV_Label_DrawRect(h, 10, 20, 100, 50, 1), 1);
  ASSERT_EQ(MV_Label_DrawBox(h, 10, 100, 100, 60, 3, 1), 1);
  ASSERT_EQ(MV_Label_DrawQRCode(h, 200, 20, 0, 1, 4, 0, "label qr"), 1);
  ASSERT_EQ(MV_Label_DrawText(h, 8, 190, 24, 0, "Hi"), 1);  // two 12 x 24 cells
  ASSERT_EQ(MV_Label_PagePrint(h, 2), 1);
  for (int copy = 0; copy < 2; ++copy) {
    const Sheet s = NextSheet();
    ASSERT_EQ(s.width, 400);
    ASSERT_EQ(s.height, 240);
    EXPECT_EQ(s.black(10, 20, 110, 70), 100 * 50);
    EXPECT_EQ(s.black(0, 0, 200, 90), 100 * 50);
    EXPECT_EQ(s.black(10, 100, 110, 160), 100 * 60 - 94 * 54);
    EXPECT_TRUE(s.at(200, 20));
    EXPECT_EQ(s.black(200, 0, 400, 20) + s.black(180, 0, 200, 240), 0);
    EXPECT_GT(s.black(8, 190, 32, 214), 0);
    EXPECT_EQ(s.black(0, 170, 180, 240), s.black(8, 190, 32, 214));
    EXPECT_EQ(s.symbols(), std::vector<std::string>{"QR-Code:label qr"});
  }
}

// The page's offset moves every item; the font number picks font A's cells
// (12 x 24, baseline at 20) or font B's (9 x 17, baseline at 14).
struct LabelFontCase {
  int x, y;  // the page's offset
  int font;
  int cell_width, baseline;
};

TEST_F(VirtualPrinter, LabelOffsetMovesItemsAndFontPicksTheCell) {
  const LabelFontCase cases[] = {
      {0, 0, 24, 12, 20}, {16, 8, 16, 9, 14}, {0, 40, 0, 12, 20}, {30, 0, 1, 9, 14}};
  for (const LabelFontCase &c : cases) {
    const std::string name = "offset " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                             ", font " + std::to_string(c.font);
    ASSERT_EQ(MV_Label_PageBegin(h, c.x, c.y, 400, 200, 0), 1);
    ASSERT_EQ(MV_Label_DrawRect(h, 10, 20, 50, 30, 1), 1);
    ASSERT_EQ(MV_Label_DrawText(h, 100, 100, c.font, 0, "HHHH"), 1);
    ASSERT_EQ(MV_Label_PagePrint(h, 1), 1);
    const Sheet s = NextSheet();
    ASSERT_EQ(s.width, 400) << name;
    EXPECT_EQ(s.black(c.x + 10, c.y + 20, c.x + 60, c.y + 50), 50 * 30) << name;
    EXPECT_EQ(s.black(0, 0, 400, 90), 50 * 30) << name;
    // The text's black dots: from the cell's left, within four cells, the
    // last row on the baseline.
    int left = s.width, right = -1, bottom = -1;
    for (int y = 90; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (s.at(x, y)) {
          left = std::min(left, x);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
    const int x0 = c.x + 100, y0 = c.y + 100;
    EXPECT_GE(left, x0) << name;
    EXPECT_LT(left, x0 + c.cell_width) << name;
    EXPECT_GE(right, x0 + 3 * c.cell_width) << name;
    EXPECT_LT(right, x0 + 4 * c.cell_width) << name;
    EXPECT_EQ(bottom, y0 + c.baseline - 1) << name;
  }
}

// ---- Text in each encoding shows the font's glyphs ----

// The glyph as FreeType draws it at `pixels` dots, without anti-aliasing:
// 24 fills a wide cell, 20 a single-byte one.
Sheet Glyph(char32_t code, int pixels = 24) {
  FT_Library ft;
  FT_Face face;
  Sheet g;
  if (FT_Init_FreeType(&ft) != 0) return g;
  if (FT_New_Face(ft, kFont, 0, &face) == 0) {
    // A character the font lacks gives no glyph, not the font's box.
    if (FT_Get_Char_Index(face, code) != 0 && FT_Set_Pixel_Sizes(face, 0, pixels) == 0 &&
        FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
      const FT_Bitmap &b = face->glyph->bitmap;
      g.width = b.width;
      g.height = b.rows;
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x)
          g.dots.push_back((b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(ft);
  return g;
}

// Somewhere on the sheet, dot for dot.
bool Shows(const Sheet &s, const Sheet &glyph) {
  for (int y0 = 0; y0 + glyph.height <= s.height; ++y0)
    for (int x0 = 0; x0 + glyph.width <= s.width; ++x0) {
      bool same = true;
      for (int y = 0; y < glyph.height && same; ++y)
        for (int x = 0; x < glyph.width && same; ++x) same = s.at(x0 + x, y0 + y) == glyph.at(x, y);
      if (same) return true;
    }
  return false;
}

struct EncodingCase {
  const char *name;
  int n;  // ESC 9 n
  int (*print)(MV_HANDLE, const MV_WCHAR *);
  char16_t text;
};

TEST_F(VirtualPrinter, TextInEachEncodingShowsItsGlyphs) {
  const EncodingCase cases[] = {
      {"UTF-8", 1, MV_Pos_PrintTextInUTF8, u'中'},
      {"GBK", 0, MV_Pos_PrintTextInGBK, u'文'},
      {"BIG5", 3, MV_Pos_PrintTextInBIG5, u'體'},
      {"SHIFT-JIS", 4, MV_Pos_PrintTextInShiftJIS, u'あ'},
      {"EUC-KR", 5, MV_Pos_PrintTextInEUCKR, u'한'},
  };
  ASSERT_EQ(MV_Pos_SetMultiByteMode(h), 1);
  for (const EncodingCase &c : cases) {
    const MV_WCHAR text[] = {c.text, u'\n', 0};
    ASSERT_EQ(MV_Pos_SetMultiByteEncoding(h, c.n), 1);
    ASSERT_EQ(c.print(h, text), 1) << c.name;
    ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
    const Sheet s = NextSheet();
    const Sheet glyph = Glyph(c.text);
    ASSERT_GT(glyph.width, 0) << c.name;
    EXPECT_TRUE(Shows(s, glyph)) << c.name;
  }
}

// ---- Single-byte text through its code page and character set ----

// What the test's own iconv reads `byte` as in `encoding`.
char32_t Decoded(const char *encoding, unsigned char byte) {
  const iconv_t cd = iconv_open("UTF-32LE", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char *in = reinterpret_cast<char *>(&byte);
  size_t in_left = 1;
  unsigned char out[4] = {};
  char *out_at = reinterpret_cast<char *>(out);
  size_t out_left = sizeof out;
  iconv(cd, &in, &in_left, &out_at, &out_left);
  iconv_close(cd);
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

class SingleByteText : public VirtualPrinter {
 protected:
  // The byte printed alone in single-byte mode shows the glyph of `code`.
  void ExpectShows(unsigned char byte, char32_t code, const std::string &name) {
    const unsigned char line[] = {byte, '\n'};
    ASSERT_EQ(MV_Pos_PrintTextInBytes(h, line, 2), 1) << name;
    ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
    const Sheet glyph = Glyph(code, 20);
    ASSERT_GT(glyph.width, 0) << name;
    EXPECT_TRUE(Shows(NextSheet(), glyph)) << name;
  }
};

struct CodePageCase {
  int n;                 // ESC t n
  const char *encoding;  // iconv's name for the table the printer should read
  unsigned char byte;
};

TEST_F(SingleByteText, UpperHalfReadsTheChosenCodePage) {
  // Each byte reads differently in the code page before it.
  const CodePageCase cases[] = {
      {0, "CP437", 0x82},  {2, "CP850", 0xD0},  {16, "CP1252", 0xE9}, {17, "CP866", 0xA4},
      {99, "CP437", 0xA4},  // no such code page: PC437
      {18, "CP852", 0xF5}, {19, "CP858", 0xD5}, {3, "CP860", 0x84},   {5, "CP865", 0x9B},
  };
  for (const CodePageCase &c : cases) {
    ASSERT_EQ(MV_Pos_SetCharacterCodepage(h, c.n), 1);
    ExpectShows(c.byte, Decoded(c.encoding, c.byte), "ESC t " + std::to_string(c.n));
  }
}

struct CharacterSetCase {
  int n;  // ESC R n
  unsigned char byte;
  char32_t shown;
};

TEST_F(SingleByteText, CharacterSetsReplaceTheirAsciiPositions) {
  const CharacterSetCase cases[] = {
      {2, '[', U'Ä'},  {2, '~', U'ß'},  {1, '{', U'é'}, {3, '#', U'£'},
      {15, '$', U'¥'}, {12, '`', U'ü'}, {0, '[', U'['}, {2, 'A', U'A'},
  };
  for (const CharacterSetCase &c : cases) {
    ASSERT_EQ(MV_Pos_SetCharacterSet(h, c.n), 1);
    ExpectShows(c.byte, c.shown, "ESC R " + std::to_string(c.n));
  }
}

TEST_F(SingleByteText, ResetRestoresPc437AndUsa) {
  ASSERT_EQ(MV_Pos_SetCharacterCodepage(h, 17), 1);
  ASSERT_EQ(MV_Pos_SetCharacterSet(h, 2), 1);
  ASSERT_EQ(MV_Pos_ResetPrinter(h), 1);
  ExpectShows(0x82, U'é', "upper half");
  ExpectShows('[', U'[', "ASCII");
}

// ---- Sheets ----

// Each cut ends a sheet as long as what was printed on it.
TEST_F(VirtualPrinter, EachCutEndsASheetAsLongAsItsPrint) {
  ASSERT_EQ(MV_Pos_PrintText(h, "one\n"), 1);
  ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
  ASSERT_EQ(MV_Pos_PrintText(h, "two\n"), 1);
  ASSERT_EQ(MV_Pos_FeedLine(h, 2), 1);
  ASSERT_EQ(MV_Pos_HalfCutPaper(h), 1);
  ASSERT_EQ(MV_Pos_FeedAndHalfCutPaper(h), 1);
  ASSERT_EQ(MV_Pos_SetTextLineHeight(h, 40), 1);
  ASSERT_EQ(MV_Pos_PrintText(h, "three"), 1);  // printed by the cut
  ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
  const int heights[] = {32, 32 + 2 * 32, 1, 40};
  for (int height : heights) {
    const Sheet s = NextSheet();
    EXPECT_EQ(s.width, 576);
    EXPECT_EQ(s.height, height);
  }
  EXPECT_EQ(SheetsWritten(), std::size(heights));
}

// The self-test page says what the printer is and shows every printable
// character; its ruler fills a line of the paper.
TEST_F(VirtualPrinter, SelfTestPageShowsThePaperAndEveryCharacter) {
  ASSERT_EQ(MV_Pos_PrintSelfTestPage(h), 1);
  ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
  const Sheet s = NextSheet();
  // Four lines of name, firmware, paper and ruler; 95 characters, 48 a line.
  EXPECT_EQ(s.height, 6 * 32);
  EXPECT_GT(s.black(576 - 12, 3 * 32, 576, 4 * 32), 0);
}

// Alignment moves a picture across the print area; a left margin moves the
// area.
TEST_F(VirtualPrinter, AlignmentPlacesPicturesInThePrintArea) {
  const std::vector<unsigned char> block(2 * 8, 0xFF);  // 16 x 8, all black
  struct Row {
    int margin, alignment, x;
  };
  const Row rows[] = {{0, 0, 0}, {0, 1, 280}, {0, 2, 560}, {100, 1, 100 + 230}, {100, 2, 560}};
  for (const Row &r : rows) {
    ASSERT_EQ(MV_Pos_SetPrintAreaLeftMargin(h, r.margin), 1);
    ASSERT_EQ(MV_Pos_SetPrintAreaWidth(h, 576 - r.margin), 1);
    ASSERT_EQ(MV_Pos_SetAlignment(h, r.alignment), 1);
    ASSERT_EQ(MV_Pos_PrintRasterImageFromPixels(h, block.data(), 16, 16, 8, 2, 1, 0, 0), 1);
    ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
    const Sheet s = NextSheet();
    EXPECT_EQ(s.black(r.x, 0, r.x + 16, 8), 16 * 8) << r.margin << " " << r.alignment;
    EXPECT_EQ(s.black(), 16 * 8);
  }
}

// On black-mark paper (a mark every 600 dots here) a feed to the mark and a
// cut at it go to the next mark, the cut position further.
TEST_F(VirtualPrinter, BlackMarkFeedsAndCutsGoToTheNextMark) {
  ASSERT_EQ(MV_BlackMark_EnableBlackMarkMode(h), 1);
  ASSERT_EQ(MV_Pos_PrintText(h, "label\n"), 1);
  ASSERT_EQ(MV_BlackMark_FindNextBlackMark(h), 1);  // 32 -> 600
  ASSERT_EQ(MV_Pos_PrintText(h, "next\n"), 1);      // 632
  ASSERT_EQ(MV_BlackMark_SetBlackMarkPaperCutPosition(h, 40), 1);
  ASSERT_EQ(MV_BlackMark_FullCutBlackMarkPaper(h), 1);  // 1200 + 40
  EXPECT_EQ(NextSheet().height, 1240);
  ASSERT_EQ(MV_BlackMark_DisableBlackMarkMode(h), 1);
  ASSERT_EQ(MV_Pos_PrintText(h, "plain\n"), 1);
  ASSERT_EQ(MV_BlackMark_FindNextBlackMark(h), 1);  // no marks: no feed
  ASSERT_EQ(MV_BlackMark_HalfCutBlackMarkPaper(h), 1);
  EXPECT_EQ(NextSheet().height, 32);
}

// The pseudo-terminal (serial and USB opens) prints on the same paper, its
// sheets numbered on from the other link's.
TEST_F(VirtualPrinter, ThePseudoTerminalPrintsToo) {
  ASSERT_EQ(MV_Pos_PrintText(h, "tcp\n"), 1);
  ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
  EXPECT_EQ(NextSheet().height, 32);
  MV_HANDLE serial = MV_Port_OpenCom(sim_->pty_path().c_str(), 115200, 8, 0, 0, 0, 0);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(MV_Pos_PrintText(serial, "serial\n\n"), 1);
  EXPECT_EQ(MV_Pos_FullCutPaper(serial), 1);
  MV_Port_Close(serial);
  EXPECT_EQ(NextSheet().height, 2 * 32);
  const std::string path = sim_->printer_counters().sheets.back();
  EXPECT_EQ(path.substr(path.rfind('/')), "/sheet-0002.png");
}

// Hostile bytes: the printer skips or refuses them, then prints the next
// client's receipt.
TEST_F(VirtualPrinter, HostileBytesDoNotStopThePrinter) {
  const std::vector<std::vector<unsigned char>> cases = {
      /* 0 */ {0x1D, 0x76, 0x30, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},  // a 4 GB band
      /* 1 */ {0x1D, 0x38, 0x4C, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x70},  // 4 GB graphics
      /* 2 */ {0x1F, 0x28, 0x4A, 0x0B, 0x00, 0x10, 0x00, 0x05, 1, 2, 3, 4, 5, 6, 7, 8},  // bad JBIG
      /* 3 */ {0x1F, 0x28, 0x50, 0x03, 0x00, 0x07, 0xFF, 0x10, 0x1B, 0x69},  // short run pairs
      /* 4 */ {0x1B, 0x57, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x1B, 0x4C, 0x1B, 0x0C},  // huge
                                                                                         // page
      /* 5 */ {0x1A, 0x5B, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x1A, 0x4F, 0x01, 0x01},
      /* 6 */ {0x1D, 0x6B, 0x43, 0x03, 'a', 'b', 'c', 0x1D, 0x28, 0x48, 0x00, 0x00},  // bad EAN-8
      /* 7 */ {0x1F, 0x51, 0x02, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 'x'},  // QR data to come
      /* 8 */ {0x1D, 0x21, 0x77, 0x1B, 0x56, 0x01, 'W', 0x1C, 0x26, 0x1B, 0x39, 0x01, 0xF0, 0x9F},
      /* 9 */ {0x1B, 0x99, 0x1D, 0x28, 0x99, 0x01, 0x00, 0x00, 0x1F, 0x28, 0x63, 0x00, 0x00},
  };
  // The printer serves one client at a time.
  MV_Port_Close(h);
  for (size_t i = 0; i < cases.size(); ++i) {
    MV_HANDLE hostile = Open();
    ASSERT_NE(hostile, nullptr) << i;
    const int n = static_cast<int>(cases[i].size());
    EXPECT_EQ(MV_Port_Write(hostile, cases[i].data(), n, 1000), n) << i;
    MV_Port_Close(hostile);
  }
  h = Open();
  ASSERT_NE(h, nullptr);
  const size_t before = SheetsWritten();
  ASSERT_EQ(MV_Pos_PrintText(h, "still here\n"), 1);
  ASSERT_EQ(MV_Pos_FullCutPaper(h), 1);
  EXPECT_TRUE(Eventually([&] { return SheetsWritten() > before; }));
  EXPECT_NE(MV_Pos_QueryRTStatus(h, 3000), 0);
}

// ---- ESC/POS as other programs send it, over a bare socket ----

using Raw = std::vector<unsigned char>;

Raw operator+(Raw a, const Raw &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Raw Text(const std::string &t) { return Raw(t.begin(), t.end()); }

// A generic client: no handshake, no status packets, one-byte answers.
class EscPos : public VirtualPrinter {
 protected:
  void Configure(mvsim::SimConfig &config) override {
    config.printer.behaviour.status_packets = false;
  }
  void SetUp() override {
    VirtualPrinter::SetUp();
    MV_Port_Close(h);  // the printer serves one client at a time
    h = nullptr;
  }

  // A connected socket, or -1.
  int Connect() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(sim_->tcp_port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }
  static bool SendAll(int fd, const Raw &bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // Up to `count` bytes within two seconds.
  static Raw Read(int fd, size_t count) {
    Raw got;
    while (got.size() < count) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) != 1) break;
      unsigned char buffer[64];
      const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  // Sends a job after ESC @ (the printer keeps its state between jobs)
  // and hangs up; the sheets it cut.
  std::vector<Sheet> Print(const Raw &job, size_t cuts) {
    const int fd = Connect();
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    EXPECT_TRUE(SendAll(fd, Raw{0x1B, 0x40} + job));
    close(fd);
    std::vector<Sheet> sheets;
    for (size_t i = 0; i < cuts; ++i) sheets.push_back(NextSheet());
    return sheets;
  }
};

const Raw kCut = {0x1D, 0x56, 0x42, 0x00};  // GS V 66 0: feed nothing, cut

enum class Drawn { kAsPlain, kOtherwise };

struct CommandCase {
  const char *name;
  Raw bytes;  // sent before the plain line
  Drawn drawn;
};

// Each command in front of "Xg" and a cut: one that draws nothing must
// leave the line dot for dot as it is alone (no parameter printed as text,
// nothing after it swallowed); one that draws must change it.
const CommandCase kCommands[] = {
    /* 0 */ {"ESC ! 0", {0x1B, 0x21, 0x00}, Drawn::kAsPlain},
    /* 1 */ {"ESC ! bold, double height and width", {0x1B, 0x21, 0x38}, Drawn::kOtherwise},
    /* 2 */ {"ESC ! underline", {0x1B, 0x21, 0x80}, Drawn::kOtherwise},
    /* 3 */ {"ESC ! font B", {0x1B, 0x21, 0x01}, Drawn::kOtherwise},
    /* 4 */ {"ESC G 1", {0x1B, 0x47, 0x01}, Drawn::kOtherwise},
    /* 5 */ {"ESC G 0", {0x1B, 0x47, 0x00}, Drawn::kAsPlain},
    /* 6 */ {"ESC 2", {0x1B, 0x32}, Drawn::kAsPlain},
    /* 7 */ {"GS b 1", {0x1D, 0x62, 0x01}, Drawn::kAsPlain},
    /* 8 */ {"ESC D 4 8 NUL", {0x1B, 0x44, 0x04, 0x08, 0x00}, Drawn::kAsPlain},
    /* 9 */ {"HT", {0x09}, Drawn::kOtherwise},
    /* 10 */ {"ESC D 2 NUL, HT", {0x1B, 0x44, 0x02, 0x00, 0x09}, Drawn::kOtherwise},
    /* 11 */ {"ESC c 5 0", {0x1B, 0x63, 0x35, 0x00}, Drawn::kAsPlain},
    /* 12 */ {"ESC = 1", {0x1B, 0x3D, 0x01}, Drawn::kAsPlain},
    /* 13 */ {"ESC r 0", {0x1B, 0x72, 0x00}, Drawn::kAsPlain},
    /* 14 */ {"GS a 0", {0x1D, 0x61, 0x00}, Drawn::kAsPlain},
    /* 15 */ {"GS I 1", {0x1D, 0x49, 0x01}, Drawn::kAsPlain},
    /* 16 */ {"GS r 1", {0x1D, 0x72, 0x01}, Drawn::kAsPlain},
    /* 17 */ {"ESC p 0 25 250", {0x1B, 0x70, 0x00, 0x19, 0xFA}, Drawn::kAsPlain},
    /* 18 */ {"DLE DC4 1 0 1", {0x10, 0x14, 0x01, 0x00, 0x01}, Drawn::kAsPlain},
    /* 19 */ {"DLE ENQ 2", {0x10, 0x05, 0x02}, Drawn::kAsPlain},
    /* 20 */ {"ESC & 3 41 41, 1 column", {0x1B, 0x26, 0x03, 0x41, 0x41, 0x01, 0xFF, 0xFF, 0xFF},
              Drawn::kAsPlain},
    /* 21 */ {"GS ( A", {0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02}, Drawn::kAsPlain},
    /* 22 */ {"FS ( A", {0x1C, 0x28, 0x41, 0x02, 0x00, 0x30, 0x00}, Drawn::kAsPlain},
    /* 23 */ {"an unknown ESC 7F", {0x1B, 0x7F}, Drawn::kAsPlain},
    /* 24 */ {"EAN-8, wrong check digit", Text("\x1dk\x03" "96385075") + Raw{0}, Drawn::kAsPlain},
    /* 25 */ {"EAN-13, three digits", Text("\x1dk\x02" "123") + Raw{0}, Drawn::kAsPlain},
    /* 26 */ {"ESC * 33, two columns", {0x1B, 0x2A, 0x21, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
              Drawn::kOtherwise},
    /* 27 */ {"ESC * 0, one column", {0x1B, 0x2A, 0x00, 0x01, 0x00, 0xF0}, Drawn::kOtherwise},
    /* 28 */ {"GS ( L store 8 x 1, print",
              {0x1D, 0x28, 0x4C, 0x0B, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x08, 0x00, 0x01,
               0x00, 0xFF, 0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32},
              Drawn::kOtherwise},
    /* 29 */ {"GS 8 L store 8 x 1, print",
              {0x1D, 0x38, 0x4C, 0x0B, 0x00, 0x00, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x08,
               0x00, 0x01, 0x00, 0xFF, 0x1D, 0x38, 0x4C, 0x02, 0x00, 0x00, 0x00, 0x30, 0x02},
              Drawn::kOtherwise},
    /* 30 */ {"GS * 1 1, GS / 0", Raw{0x1D, 0x2A, 0x01, 0x01} + Raw(8, 0xAA) + Raw{0x1D, 0x2F, 0x00},
              Drawn::kOtherwise},
    /* 31 */ {"FS p 1 0, never defined", {0x1C, 0x70, 0x01, 0x00}, Drawn::kOtherwise},
    /* 32 */ {"GS ( L key-code picture", {0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x41, 0x31, 0x01, 0x01},
              Drawn::kOtherwise},
    /* 33 */ {"GS ( k DataMatrix store, print",
              Raw{0x1D, 0x28, 0x6B, 0x07, 0x00, 0x36, 0x50, 0x30} + Text("dmtx") +
                  Raw{0x1D, 0x28, 0x6B, 0x03, 0x00, 0x36, 0x51, 0x30},
              Drawn::kOtherwise},
    /* 34 */ {"GS ( k Aztec store, print",
              Raw{0x1D, 0x28, 0x6B, 0x08, 0x00, 0x35, 0x50, 0x30} + Text("aztec") +
                  Raw{0x1D, 0x28, 0x6B, 0x03, 0x00, 0x35, 0x51, 0x30},
              Drawn::kOtherwise},
    /* 35 */ {"GS ( k QR model 1, store, print",
              Raw{0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x31, 0x00, 0x1D, 0x28, 0x6B, 0x05, 0x00,
                  0x31, 0x50, 0x30, 0x71, 0x72, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30,
                  0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00},
              Drawn::kOtherwise},
};

TEST_F(EscPos, EachCommandIsReadByItsLengthAndDrawnOrNot) {
  const Raw line = Text("Xg\n") + kCut;
  const std::vector<Sheet> plain = Print(line, 1);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_GT(plain[0].black(), 0);
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    const CommandCase &c = kCommands[i];
    const std::vector<Sheet> got = Print(c.bytes + line, 1);
    ASSERT_EQ(got.size(), 1u) << i << " " << c.name;
    const bool same = got[0].width == plain[0].width && got[0].height == plain[0].height &&
                      got[0].dots == plain[0].dots;
    EXPECT_EQ(same, c.drawn == Drawn::kAsPlain) << i << " " << c.name;
  }
  EXPECT_EQ(SheetsWritten(), std::size(kCommands) + 1);
}

// GS k in its two forms: m 0 to 6 with data and a zero, m 65 to 73 with a
// count. What follows a barcode (the cut included) is read as it comes.
struct EscPosSymbolCase {
  const char *name;
  Raw bytes;
  std::string read;
};

Raw ZeroEnded(unsigned char m, const std::string &data) {
  return Raw{0x1D, 0x6B, m} + Text(data) + Raw{0x00};
}
Raw Counted(unsigned char m, const std::string &data) {
  return Raw{0x1D, 0x6B, m, static_cast<unsigned char>(data.size())} + Text(data);
}

const EscPosSymbolCase kEscPosSymbols[] = {
    /* 0 */ {"UPC-A, zero-ended", ZeroEnded(0, "01234567890"), "UPC-A:012345678905"},
    /* 1 */ {"EAN-13 with check digit, zero-ended", ZeroEnded(2, "5901234123457"),
             "EAN-13:5901234123457"},
    /* 2 */ {"EAN-8 with check digit, zero-ended", ZeroEnded(3, "96385074"), "EAN-8:96385074"},
    /* 3 */ {"EAN-8 with check digit, counted", Counted(68, "96385074"), "EAN-8:96385074"},
    /* 4 */ {"EAN-8 without, zero-ended", ZeroEnded(3, "9638507"), "EAN-8:96385074"},
    /* 5 */ {"Code 39, zero-ended", ZeroEnded(4, "MORVANE"), "CODE-39:MORVANE"},
    /* 6 */ {"ITF, zero-ended", ZeroEnded(5, "12345678"), "I2/5:12345678"},
    /* 7 */ {"Codabar, zero-ended", ZeroEnded(6, "A40156B"), "Codabar:A40156B"},
    /* 8 */ {"Code 128 set B, counted", Counted(73, "{BEscPos-128"), "CODE-128:EscPos-128"},
    /* 9 */ {"QR model 2", Raw{0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x06,
              0x1D, 0x28, 0x6B, 0x0A, 0x00, 0x31, 0x50, 0x30} + Text("qr-data") +
              Raw{0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30},
             "QR-Code:qr-data"},
};

TEST_F(EscPos, BarcodesInBothFormsDecodeAndTheCutFollows) {
  const Raw setup = {0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x02};  // GS h, GS w, GS H
  for (size_t i = 0; i < std::size(kEscPosSymbols); ++i) {
    const EscPosSymbolCase &c = kEscPosSymbols[i];
    const std::vector<Sheet> got = Print(setup + c.bytes + Text("\nafter\n") + kCut, 1);
    ASSERT_EQ(got.size(), 1u) << i << " " << c.name;
    EXPECT_EQ(got[0].symbols(), std::vector<std::string>{c.read}) << i << " " << c.name;
  }
}

// DLE EOT n answers one byte at once; GS r and GS I too.
TEST_F(EscPos, RealTimeAndTransmitCommandsAnswerOneByte) {
  const int fd = Connect();
  ASSERT_GE(fd, 0);
  const struct {
    Raw ask;
    Raw answer;
  } cases[] = {
      {{0x10, 0x04, 0x01}, {0x12}},
      {{0x10, 0x04, 0x04}, {0x12}},
      {{0x1D, 0x72, 0x01}, {0x00}},
      {{0x1D, 0x49, 0x01}, {0x20}},
      {{0x1D, 0x49, 0x43}, Text("_MORVANE-SIM") + Raw{0x00}},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(SendAll(fd, c.ask));
    EXPECT_EQ(Read(fd, c.answer.size()), c.answer);
  }
  close(fd);
}

// A host that sends a long job and closes without reading what the printer
// sent back (its close resets the connection) still gets every line
// printed: the printer reads what it was sent to the end.
TEST_F(VirtualPrinter, AHostThatClosesWithoutReadingGetsItsJobPrinted) {
  MV_Port_Close(h);
  h = nullptr;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(sim_->tcp_port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Lines of commands that draw nothing: quick to send, slower to read, so
  // that most of the job still waits on the printer's side at the reset.
  constexpr int kLines = 20000;
  std::string job;
  for (int i = 0; i < kLines; ++i) {
    for (int k = 0; k < 30; ++k) job += "\x1b=\x01";
    job += "\n";
  }
  job.append(reinterpret_cast<const char *>(kCut.data()), kCut.size());
  // In many writes: the printer answers each chunk with status packets
  // that this host never reads.
  for (size_t at = 0; at < job.size(); at += 4096) {
    const size_t n = std::min<size_t>(4096, job.size() - at);
    ASSERT_EQ(send(fd, job.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
  }
  // All of it on the printer's side before the reset.
  EXPECT_TRUE(Eventually([&] {
    int queued = 1;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 && queued == 0;
  }));
  close(fd);
  EXPECT_TRUE(Eventually([&] { return SheetsWritten() == 1; }));
  EXPECT_EQ(sim_->printer_counters().lines_printed, static_cast<uint64_t>(kLines));
}

// The paper runs out mid-job: printing stops, DLE EOT reports it, the rest
// waits; loaded again, the job ends on one sheet.
class PaperRunsOut : public EscPos {
 protected:
  void Configure(mvsim::SimConfig &config) override {
    EscPos::Configure(config);
    config.printer.paper.out_after_lines = 3;
  }
};

TEST_F(PaperRunsOut, TheRestWaitsForPaperAndNothingIsLost) {
  const int fd = Connect();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendAll(fd, Text("one\ntwo\nthree\nfour\n") + kCut));
  ASSERT_TRUE(Eventually([&] { return sim_->printer_counters().lines_printed == 3; }));
  ASSERT_TRUE(SendAll(fd, {0x10, 0x04, 0x04}));
  EXPECT_EQ(Read(fd, 1), Raw{0x72});  // paper end at the roll sensor
  ASSERT_TRUE(SendAll(fd, {0x1D, 0x72, 0x01}));  // waits with the rest: no answer
  EXPECT_EQ(SheetsWritten(), 0u);
  sim_->load_paper();
  const Sheet s = NextSheet();
  EXPECT_EQ(s.height, 4 * 32);
  EXPECT_EQ(Read(fd, 1), Raw{0x00});  // GS r 1 once read: paper present
  ASSERT_TRUE(SendAll(fd, {0x10, 0x04, 0x04}));
  EXPECT_EQ(Read(fd, 1), Raw{0x12});
  close(fd);
}

// Characters the printer's font lacks come from GNU Unifont, not blanks.
TEST_F(EscPos, BoxDrawingAndHalfWidthKatakanaPrint) {
  const struct {
    const char *name;
    Raw bytes;
  } cases[] = {
      {"PC437 box drawing", {0x1B, 0x74, 0x00, 0xC4, 0xC4, 0xB3, 0xDA, 0x0A}},
      {"Shift-JIS half-width katakana", {0x1B, 0x39, 0x04, 0x1C, 0x26, 0xB1, 0xB2, 0xB3, 0x0A}},
  };
  for (const auto &c : cases) {
    const std::vector<Sheet> got = Print(c.bytes + kCut, 1);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_GT(got[0].black(), 20) << c.name;
  }
}

// ---- Receipts of an outside encoder ----

// What @point-of-sale/receipt-printer-encoder (npm) writes for three
// receipts: styles and a table, a picture, barcodes; then a QR code and
// PDF417. Each ends with a cut.
constexpr char kEncoderScript[] = R"(
import ReceiptPrinterEncoder from '@point-of-sale/receipt-printer-encoder';
import ImageData from '@canvas/image-data';
const e = new ReceiptPrinterEncoder({language: 'esc-pos', columns: 48,
                                     imageMode: process.env.IMAGE_MODE});
const px = new Uint8ClampedArray(64 * 64 * 4);
for (let y = 0; y < 64; y++)
  for (let x = 0; x < 64; x++) {
    const i = (y * 64 + x) * 4, black = ((x >> 3) + (y >> 3)) % 2 === 0;
    px[i] = px[i + 1] = px[i + 2] = black ? 0 : 255;
    px[i + 3] = 255;
  }
const bytes = e.initialize()
  .bold(true).line('Bold').bold(false).underline(true).line('Under').underline(false)
  .size(2, 2).line('Big').size(1, 1).invert(true).line('Inverted').invert(false)
  .align('center').line('Centre').align('left')
  .table([{width: 20, align: 'left'}, {width: 20, align: 'right'}],
         [['Item', '1.00'], ['Other', '2.50']])
  .rule().cut()
  .image(new ImageData(px, 64, 64), 64, 64, 'threshold').cut()
  .barcode('5901234123457', 'ean13', 60).newline()
  .barcode('96385074', 'ean8', 60).newline()
  .barcode('CODE39', 'code39', 60).newline()
  .barcode('Code-128', 'code128', 60).cut()
  .qrcode('https://example.org/encoder', 2, 6, 'm').newline()
  .pdf417('pdf417 data').cut()
  .encode();
process.stdout.write(Buffer.from(bytes));
)";

// The encoder, installed into the build folder on first use; empty when
// npm cannot reach its registry.
std::string EncoderFolder() {
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string folder(exe, static_cast<size_t>(n));
  folder = folder.substr(0, folder.rfind('/'));     // build/bin
  folder = folder.substr(0, folder.rfind('/')) + "/npm";
  const std::string package = folder + "/node_modules/@point-of-sale/receipt-printer-encoder";
  if (access(package.c_str(), F_OK) != 0) {
    const std::string install = "timeout 180 npm install --prefix '" + folder +
                                "' --no-audit --no-fund @point-of-sale/receipt-printer-encoder"
                                " >/dev/null 2>&1";
    if (std::system(install.c_str()) != 0 || access(package.c_str(), F_OK) != 0) return "";
  }
  return folder;
}

TEST_F(EscPos, AnOutsideEncodersReceiptsPrintWhole) {
  const std::string folder = EncoderFolder();
  if (folder.empty()) GTEST_SKIP() << "npm could not install @point-of-sale/receipt-printer-encoder";
  const std::string script = dir_.File("receipts.mjs");
  {
    std::FILE *f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kEncoderScript, f);
    std::fclose(f);
  }
  for (const char *mode : {"column", "raster"}) {
    const std::string out = dir_.File(std::string("receipts-") + mode + ".bin");
    // Imports resolve from the folder the module runs in.
    const std::string run = "cd '" + folder + "' && IMAGE_MODE=" + mode +
                            " timeout 60 node --input-type=module < '" + script + "' > '" + out + "'";
    ASSERT_EQ(std::system(run.c_str()), 0) << mode;
    std::FILE *f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Raw job;
    for (int ch; (ch = std::fgetc(f)) != EOF;) job.push_back(static_cast<unsigned char>(ch));
    std::fclose(f);

    const std::vector<Sheet> sheets = Print(job, 4);
    ASSERT_EQ(sheets.size(), 4u) << mode;
    EXPECT_EQ(sim_->printer_counters().unknown_commands, 0u) << mode;
    EXPECT_GT(sheets[0].black(), 0) << mode;
    // The picture alone (and the encoder's feeds): half of its 64 x 64
    // dots black, and nothing else.
    EXPECT_GE(sheets[1].height, 64) << mode;
    EXPECT_EQ(sheets[1].black(), 64 * 64 / 2) << mode;
    std::vector<std::string> read = sheets[2].symbols();
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"CODE-128:Code-128", "CODE-39:CODE39",
                                              "EAN-13:5901234123457", "EAN-8:96385074"}))
        << mode;
    const std::vector<std::string> qr = sheets[3].symbols();
    EXPECT_NE(std::find(qr.begin(), qr.end(), "QR-Code:https://example.org/encoder"), qr.end())
        << mode;
  }
  EXPECT_EQ(SheetsWritten(), 8u);
}

}  // namespace
