#include "paper_label.h"

#include "paper_raster.h"

#include <algorithm>

namespace mvsim {

namespace {

// Data from `at` up to the terminating zero.
Bytes data_from(const Bytes &c, size_t at) { return Bytes(c.begin() + at, c.end() - 1); }

// Text style word: bit 0 bold, bit 1 underline, bit 2 white on black, bits
// 8 to 11 the width scale less one, bits 12 to 15 the height scale less one.
constexpr int kBold = 1 << 0, kUnderline = 1 << 1, kWhiteOnBlack = 1 << 2;
// Font numbers read as character heights: below font A's 24 dots, font B.
constexpr int kFirstFontA = 24;

}  // namespace

LabelPrinter::LabelPrinter(int paper_width, Typesetter &typesetter, SheetOut sheet_out, Log log)
    : paper_width_(paper_width),
      typesetter_(typesetter),
      sheet_out_(std::move(sheet_out)),
      log_(std::move(log)) {}

void LabelPrinter::command(PrinterCommand id, const Bytes &c, const BarcodeStyle &receipt) {
  switch (id) {
    case PrinterCommand::kLabelPage: begin(c); break;
    case PrinterCommand::kLabelPrint: print(c); break;
    case PrinterCommand::kLabelText: text(c); break;
    case PrinterCommand::kLabelBarcode: barcode(c, receipt); break;
    case PrinterCommand::kLabelQr: qr(c); break;
    case PrinterCommand::kLabelPdf417: pdf417(c); break;
    case PrinterCommand::kLabelLine: line(c); break;
    case PrinterCommand::kLabelRect: rect(c); break;
    case PrinterCommand::kLabelBox: box(c); break;
    case PrinterCommand::kLabelImage: image(c); break;
    case PrinterCommand::kLabelJbigImage: jbig_image(c); break;
    default: break;
  }
}

// SUB [ 01 x y w h r: the label is w x h, no wider than the paper and no
// longer than kMaxPageLength; what is drawn on it moves by x, y.
void LabelPrinter::begin(const Bytes &c) {
  page_ = Bitmap(std::min(u16(c, 7), paper_width_), std::min(u16(c, 9), kMaxPageLength));
  origin_x_ = u16(c, 3);
  origin_y_ = u16(c, 5);
  rotation_ = c[11] & 3;
}

void LabelPrinter::print(const Bytes &c) {
  if (page_.empty()) return;
  const Bitmap out = page_.rotated(rotation_);
  for (int copy = 0; copy < std::max<int>(c[3], 1); ++copy) sheet_out_(out);
}

// SUB T 01 x y font style text 00: characters in the receipt's cells, font
// numbers 1 to 23 in font B's, others in font A's.
void LabelPrinter::text(const Bytes &c) {
  const TextStyle saved = typesetter_.style();
  TextStyle &style = typesetter_.style();
  const int font = u16(c, 7);
  style.small_font = font >= 1 && font < kFirstFontA;
  const int style_word = u16(c, 9);
  style.bold = style_word & kBold;
  style.underline = style_word & kUnderline ? 2 : 0;
  style.white_on_black = style_word & kWhiteOnBlack;
  style.width_scale = (style_word >> 8 & 0xF) + 1;
  style.height_scale = (style_word >> 12 & 0xF) + 1;
  int x = u16(c, 3);
  const int y = u16(c, 5);
  for (uint8_t byte : data_from(c, 11))
    if (auto character = typesetter_.feed(byte)) {
      draw(*character, x, y);
      x += character->width();
    }
  typesetter_.style() = saved;
}

// SUB 0 00 x y m unit height rotation data 00; the readable text is placed
// as the receipt's (GS H, GS f).
void LabelPrinter::barcode(const Bytes &c, const BarcodeStyle &receipt) {
  BarcodeStyle style = receipt;
  style.unit = c[8];
  style.height = c[9];
  std::string error;
  const Barcode symbol = draw_barcode(c[7], data_from(c, 11), style, error);
  if (symbol.bars.empty()) log_("label barcode: " + error);
  int bars_top = 0;
  put(typesetter_.with_readable_text(symbol, style, bars_top), u16(c, 3), u16(c, 5), c[10]);
}

// SUB 1 00 version level x y module rotation data 00; level 0 to 3 (L to H).
void LabelPrinter::qr(const Bytes &c) {
  std::string error;
  const Bitmap symbol = draw_qr(data_from(c, 11), c[3], c[4] + 1, c[9], error);
  if (symbol.empty()) log_("label QR code: " + error);
  put(symbol, u16(c, 5), u16(c, 7), c[10]);
}

// SUB 1 01 columns level rows x y module rotation data 00; rows as high as
// the receipt's default.
void LabelPrinter::pdf417(const Bytes &c) {
  Pdf417Style style;
  style.columns = c[3];
  style.level = c[4];
  style.rows = c[5];
  style.module_width = c[10];
  std::string error;
  const Bitmap symbol = draw_pdf417(data_from(c, 12), style, error);
  if (symbol.empty()) log_("label PDF417: " + error);
  put(symbol, u16(c, 6), u16(c, 8), c[11]);
}

// SUB \ 01 x1 y1 x2 y2 width colour: a line drawn with a square pen.
void LabelPrinter::line(const Bytes &c) {
  const int x1 = u16(c, 3), y1 = u16(c, 5), x2 = u16(c, 7), y2 = u16(c, 9);
  const int pen = std::max(u16(c, 11), 1);
  const int steps = std::max({std::abs(x2 - x1), std::abs(y2 - y1), 1});
  // In 64 bits: a difference and a step of up to 65535 each overflow an int.
  for (int64_t i = 0; i <= steps; ++i)
    fill(static_cast<int>(x1 + (x2 - x1) * i / steps), static_cast<int>(y1 + (y2 - y1) * i / steps),
         pen, pen, c[13] != 0);
}

// SUB * 00 x1 y1 x2 y2 colour: filled from the first corner up to, not
// including, the second (the host sends x + width).
void LabelPrinter::rect(const Bytes &c) {
  const int x1 = u16(c, 3), y1 = u16(c, 5), x2 = u16(c, 7), y2 = u16(c, 9);
  fill(x1, y1, x2 - x1, y2 - y1, c[11] != 0);
}

// SUB & 01 x1 y1 x2 y2 border colour: a frame `border` dots wide inside the
// rectangle.
void LabelPrinter::box(const Bytes &c) {
  const int x1 = u16(c, 3), y1 = u16(c, 5), x2 = u16(c, 7), y2 = u16(c, 9);
  const int b = u16(c, 11);
  const bool black = c[13] != 0;
  const int w = x2 - x1, h = y2 - y1;
  fill(x1, y1, w, b, black);
  fill(x1, y2 - b, w, b, black);
  fill(x1, y1, b, h, black);
  fill(x2 - b, y1, b, h, black);
}

// SUB ! 01 x y W h 00 00 rows.
void LabelPrinter::image(const Bytes &c) {
  const int bytes_per_row = (u16(c, 7) + 7) / 8;
  draw(packed_rows(c.data() + 13, c.size() - 13, bytes_per_row, u16(c, 9)), u16(c, 3), u16(c, 5));
}

// SUB ! FF x y W h n entity.
void LabelPrinter::jbig_image(const Bytes &c) {
  std::string error;
  const Bitmap picture =
      mvsim::jbig_image(c.data() + 15, c.size() - 15, u16(c, 7), u16(c, 9), error);
  if (picture.empty()) log_("label JBIG picture: " + error);
  draw(picture, u16(c, 3), u16(c, 5));
}

void LabelPrinter::put(const Bitmap &b, int x, int y, int rotation) {
  draw(b.rotated(rotation & 3), x, y);
}

void LabelPrinter::draw(const Bitmap &b, int x, int y) {
  page_.draw(b, origin_x_ + x, origin_y_ + y);
}

void LabelPrinter::fill(int x, int y, int w, int h, bool black) {
  page_.fill(origin_x_ + x, origin_y_ + y, w, h, black);
}

}  // namespace mvsim
