#include "paper/paper_printer.h"

#include "paper/paper_raster.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace mvsim {

namespace {

// Black-mark paper: a mark every 75 mm at 8 dots per millimetre.
constexpr int kMarkPitch = 600;
constexpr int kDefaultLineHeight = 32;
constexpr uint8_t kQrFunction = 0x31, kPdf417Function = 0x30;
constexpr uint8_t kAztecFunction = 0x35, kDataMatrixFunction = 0x36;

// Columns of `bytes` bytes each, top to bottom, the top bit first.
Bitmap column_image(const uint8_t *data, int columns, int bytes) {
  Bitmap image(columns, bytes * 8);
  for (int x = 0; x < columns; ++x)
    for (int k = 0; k < bytes; ++k) {
      const uint8_t b = data[static_cast<size_t>(x) * bytes + k];
      for (int bit = 0; bit < 8; ++bit) image.set(x, k * 8 + bit, b & (0x80 >> bit));
    }
  return image;
}

bool is_label(PrinterCommand id) {
  return id >= PrinterCommand::kLabelPage && id <= PrinterCommand::kLabelJbigImage;
}

}  // namespace

PaperPrinter::PaperPrinter(int paper_width, SheetOut sheet_out, Log log)
    : sheet_out_(std::move(sheet_out)),
      log_(std::move(log)),
      receipt_(paper_width),
      page_(paper_width),
      label_(paper_width, typesetter_, sheet_out_, [this](const std::string &m) { log_once(m); }) {
  if (!typesetter_.has_font()) log_(std::string(Font::kPath) + " is missing: text stays blank");
}

PaperPrinter::Handler PaperPrinter::handler(PrinterCommand id) {
  using C = PrinterCommand;
  using P = PaperPrinter;
  static const std::map<PrinterCommand, Handler> handlers = {
      {C::kReset, &P::reset},
      {C::kMultiByteMode, &P::multi_byte_mode},
      {C::kSingleByteMode, &P::single_byte_mode},
      {C::kMultiByteEncoding, &P::multi_byte_encoding},
      {C::kCodepage, &P::code_page},
      {C::kCharacterSet, &P::character_set},
      {C::kLeftMargin, &P::left_margin},
      {C::kAreaWidth, &P::area_width},
      {C::kAbsoluteX, &P::absolute_x},
      {C::kRelativeX, &P::relative_x},
      {C::kAbsoluteY, &P::absolute_y},
      {C::kRelativeY, &P::relative_y},
      {C::kAlignment, &P::alignment},
      {C::kScale, &P::scale},
      {C::kFont, &P::font},
      {C::kRightSpacing, &P::right_spacing},
      {C::kKanjiSpacing, &P::kanji_spacing},
      {C::kLineHeight, &P::line_height},
      {C::kBold, &P::bold},
      {C::kUnderline, &P::underline},
      {C::kKanjiUnderline, &P::underline},
      {C::kUpsideDown, &P::upside_down},
      {C::kWhiteOnBlack, &P::white_on_black},
      {C::kRotate, &P::rotate},
      {C::kBarcodeUnit, &P::barcode_unit},
      {C::kBarcodeHeight, &P::barcode_height},
      {C::kBarcodeTextFont, &P::barcode_text_font},
      {C::kBarcodeTextPosition, &P::barcode_text_position},
      {C::kFeedLines, &P::feed_lines},
      {C::kFeedDots, &P::feed_dots},
      {C::kFullCut, &P::cut},
      {C::kHalfCut, &P::cut},
      {C::kFeedAndCut, &P::feed_and_cut},
      {C::kSelfTest, &P::self_test},
      {C::kBarcode, &P::barcode},
      {C::kSymbolFunction, &P::symbol_function},
      {C::kDoubleQr, &P::double_qr},
      {C::kRules, &P::rules},
      {C::kRasterBand, &P::raster_band},
      {C::kRunLengthRow, &P::run_length_row},
      {C::kJbigBand, &P::jbig_band},
      {C::kGraphics, &P::graphics},
      {C::kPrintMode, &P::print_mode},
      {C::kDoubleStrike, &P::double_strike},
      {C::kDefaultLineHeight, &P::default_line_height},
      {C::kTabStops, &P::tab_stops},
      {C::kReverseFeed, &P::reverse_feed},
      {C::kBitImage, &P::bit_image},
      {C::kDefineDownloaded, &P::define_downloaded},
      {C::kPrintDownloaded, &P::print_downloaded},
      {C::kPrintNvImage, &P::print_nv_image},
      {C::kDrawer, &P::pulse},
      {C::kPulse, &P::pulse},
      {C::kPageMode, &P::page_mode},
      {C::kStandardMode, &P::standard_mode},
      {C::kPrintPage, &P::print_page},
      {C::kClearPage, &P::clear_page},
      {C::kPageArea, &P::page_area},
      {C::kPageDirection, &P::page_direction},
      {C::kPageRect, &P::page_rect},
      {C::kBlackMarkMode, &P::black_mark_mode},
      {C::kNextBlackMark, &P::next_black_mark},
      {C::kBlackMarkPosition, &P::black_mark_position},
      {C::kBlackMarkCut, &P::black_mark_cut},
      {C::kUnknownFunction, &P::unknown_function},
  };
  const auto found = handlers.find(id);
  return found == handlers.end() ? nullptr : found->second;
}

void PaperPrinter::command(const CommandForm &form, const Bytes &c) {
  if (is_label(form.id)) {
    label_.command(form.id, c, barcode_);
    return;
  }
  // The rest change nothing on paper: status, drawer, beeper, density,
  // speed, units, label mode switching, calibration.
  if (const Handler h = handler(form.id)) (this->*h)(c);
}

void PaperPrinter::data(uint8_t byte) {
  if (byte == '\n') {
    if (page_mode_) {
      page_.x = 0;
      page_.y += std::max(line_height_, typesetter_.cell_height());
    } else {
      receipt_.line_feed();
    }
    return;
  }
  if (byte == '\t') {
    tab();
    return;
  }
  const std::optional<Bitmap> character = typesetter_.feed(byte);
  if (!character) return;
  if (page_mode_)
    page_.put_character(*character);
  else
    receipt_.put(*character);
}

void PaperPrinter::skipped(const CommandForm &form, size_t length) {
  log_(std::string(form.name) + " of " + std::to_string(length) + " bytes skipped: too long");
}

void PaperPrinter::unknown(const Bytes &bytes) {
  std::string name = "unknown command";
  for (uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    name += hex;
  }
  log_once(name + " skipped");
  ++unknown_on_sheet_;
}

void PaperPrinter::log_once(const std::string &message) {
  if (logged_.insert(message).second) log_(message);
}

void PaperPrinter::end_sheet() {
  if (unknown_on_sheet_ != 0)
    log_(std::to_string(unknown_on_sheet_) + " unknown commands skipped on this sheet");
  unknown_on_sheet_ = 0;
  sheet_out_(receipt_.cut());
}

void PaperPrinter::place(const Bitmap &b, int rise) {
  if (!page_mode_) {
    receipt_.block(b);
    return;
  }
  page_.put(b, page_.y - rise);
}

void PaperPrinter::reset(const Bytes &) {
  typesetter_.style() = TextStyle();
  typesetter_.decoder().set_multi_byte(false);
  typesetter_.decoder().set_code_page(0);
  typesetter_.decoder().set_character_set(0);
  receipt_.set_alignment(Alignment::kLeft);
  receipt_.set_left_margin(0);
  receipt_.set_area_width(receipt_.paper_width());
  receipt_.set_upside_down(false);
  line_height_ = kDefaultLineHeight;
  receipt_.set_line_height(line_height_);
  barcode_ = BarcodeStyle();
  page_mode_ = false;
  tabs_.clear();
}

void PaperPrinter::multi_byte_mode(const Bytes &) { typesetter_.decoder().set_multi_byte(true); }
void PaperPrinter::single_byte_mode(const Bytes &) { typesetter_.decoder().set_multi_byte(false); }

void PaperPrinter::multi_byte_encoding(const Bytes &c) {
  if (!typesetter_.decoder().set_encoding(c[2]))
    log_once("ESC 9 " + std::to_string(c[2]) + ": no such encoding");
}

void PaperPrinter::code_page(const Bytes &c) {
  if (!typesetter_.decoder().set_code_page(c[2]))
    log_once("ESC t " + std::to_string(c[2]) + ": no such code page, PC437 used");
}

void PaperPrinter::character_set(const Bytes &c) {
  if (!typesetter_.decoder().set_character_set(c[2]))
    log_once("ESC R " + std::to_string(c[2]) + ": no such character set, USA used");
}

void PaperPrinter::left_margin(const Bytes &c) { receipt_.set_left_margin(u16(c, 2)); }
void PaperPrinter::area_width(const Bytes &c) { receipt_.set_area_width(u16(c, 2)); }

void PaperPrinter::absolute_x(const Bytes &c) {
  if (page_mode_)
    page_.x = u16(c, 2);
  else
    receipt_.set_x(u16(c, 2));
}

void PaperPrinter::relative_x(const Bytes &c) {
  if (page_mode_)
    page_.x += s16(c, 2);
  else
    receipt_.move_x(s16(c, 2));
}

// Vertical positions mean something in page mode only.
void PaperPrinter::absolute_y(const Bytes &c) {
  if (page_mode_) page_.y = u16(c, 2);
}
void PaperPrinter::relative_y(const Bytes &c) {
  if (page_mode_) page_.y += s16(c, 2);
}

// Parameters given as digits ('0', '1', ...) mean what the numbers do.
void PaperPrinter::alignment(const Bytes &c) {
  receipt_.set_alignment(static_cast<Alignment>(std::min(c[2] & 3, 2)));
}

void PaperPrinter::scale(const Bytes &c) {
  typesetter_.style().width_scale = (c[2] >> 4 & 7) + 1;
  typesetter_.style().height_scale = (c[2] & 7) + 1;
}

void PaperPrinter::font(const Bytes &c) { typesetter_.style().small_font = c[2] & 1; }
void PaperPrinter::right_spacing(const Bytes &c) { typesetter_.style().right_spacing = c[2]; }

void PaperPrinter::kanji_spacing(const Bytes &c) {
  typesetter_.style().kanji_left_spacing = c[2];
  typesetter_.style().kanji_right_spacing = c[3];
}

void PaperPrinter::line_height(const Bytes &c) {
  line_height_ = c[2];
  receipt_.set_line_height(line_height_);
}

void PaperPrinter::bold(const Bytes &c) { typesetter_.style().bold = c[2] & 1; }
void PaperPrinter::underline(const Bytes &c) { typesetter_.style().underline = c[2] & 3; }
void PaperPrinter::upside_down(const Bytes &c) { receipt_.set_upside_down(c[2] & 1); }
void PaperPrinter::white_on_black(const Bytes &c) { typesetter_.style().white_on_black = c[2] & 1; }
void PaperPrinter::rotate(const Bytes &c) { typesetter_.style().rotated = c[2] & 1; }
void PaperPrinter::barcode_unit(const Bytes &c) { barcode_.unit = std::clamp<int>(c[2], 1, 16); }
void PaperPrinter::barcode_height(const Bytes &c) { barcode_.height = std::max<int>(c[2], 1); }
void PaperPrinter::barcode_text_position(const Bytes &c) { barcode_.text_position = c[2] & 3; }
void PaperPrinter::barcode_text_font(const Bytes &c) { barcode_.small_text = c[2] & 1; }

void PaperPrinter::feed_lines(const Bytes &c) {
  if (page_mode_)
    page_.y += c[2] * line_height_;
  else
    receipt_.feed(c[2] * line_height_);
}

void PaperPrinter::feed_dots(const Bytes &c) {
  if (page_mode_)
    page_.y += c[2];
  else
    receipt_.feed(c[2]);
}

void PaperPrinter::cut(const Bytes &) { end_sheet(); }

// GS V 41 n / 42 n: feed n dots, then cut.
void PaperPrinter::feed_and_cut(const Bytes &c) {
  if (c.size() > 3) receipt_.feed(c[3]);
  end_sheet();
}

// What a printer's own test page shows: who it is, its paper, every
// printable character, and a ruler that shows how many fit on a line.
void PaperPrinter::self_test(const Bytes &) {
  const int width = receipt_.paper_width();
  const int columns = width / 12;  // font A: 12 dots a character
  std::string ruler;
  for (int i = 1; i <= columns; ++i) ruler += static_cast<char>('0' + i % 10);
  std::string characters;
  for (int ch = 0x20; ch < 0x7F; ++ch) characters += static_cast<char>(ch);
  std::vector<std::string> lines = {"MORVANE-SIM self-test",
                                    "firmware 1.0, virtual receipt printer",
                                    "paper " + std::to_string(width) + " dots, " +
                                        std::to_string(width * 254 / 2030) + " mm, " +
                                        std::to_string(columns) + " columns",
                                    ruler};
  for (size_t at = 0; at < characters.size(); at += static_cast<size_t>(columns))
    lines.push_back(characters.substr(at, static_cast<size_t>(columns)));
  for (const std::string &line : lines) {
    for (char ch : line)
      if (auto character = typesetter_.feed(static_cast<uint8_t>(ch))) receipt_.put(*character);
    receipt_.line_feed();
  }
}

void PaperPrinter::barcode(const Bytes &c) {
  std::string error;
  if (c[2] == 0x61) {
    // GS k 61 v r nL nH data: r 1 to 4.
    const Bitmap symbol = draw_qr(Bytes(c.begin() + 7, c.end()), c[3], c[4], barcode_.unit, error);
    if (symbol.empty()) log_once("QR code: " + error);
    place(symbol, 0);
    return;
  }
  // m 0 to 6 with data and a zero (or the family's count first).
  const bool zero_ended = c[2] <= 6 && c.size() > 3 && c[3] >= 0x20;
  if (zero_ended && c.back() != 0) {
    log_once("GS k " + std::to_string(c[2]) + ": data without its closing zero, not printed");
    return;
  }
  const Bytes data = zero_ended ? Bytes(c.begin() + 3, c.end() - 1) : Bytes(c.begin() + 4, c.end());
  const Barcode symbol = draw_barcode(c[2], data, barcode_, error);
  if (symbol.bars.empty()) {
    log_once("barcode: " + error);
    return;
  }
  int bars_top = 0;
  const Bitmap drawn = typesetter_.with_readable_text(symbol, barcode_, bars_top);
  // In page mode the bars stand on the print position.
  place(drawn, bars_top + barcode_.height - 1);
}

// GS ( k pL pH cn fn ...: cn 31 the QR code, 30 PDF417.
void PaperPrinter::symbol_function(const Bytes &c) {
  if (c.size() < 8) return;
  const uint8_t cn = c[5], fn = c[6], n = c[7];
  if (cn == kQrFunction) {
    switch (fn) {
      case 0x41: qr_model_ = n; break;
      case 0x43: qr_module_ = std::clamp<int>(n, 1, 16); break;
      case 0x45: qr_level_ = std::clamp(n - 47, 1, 4); break;
      case 0x50: qr_data_.assign(c.begin() + 8, c.end()); break;
      case 0x51: {
        // libzint draws model 2 only; model 1 is not passed off as one.
        if (qr_model_ == 0x31 || qr_model_ == 1) {
          placeholder("QR model 1", 1, 1);
          break;
        }
        std::string error;
        const Bitmap symbol = draw_qr(qr_data_, 0, qr_level_, qr_module_, error);
        if (symbol.empty()) log_once("QR code: " + error);
        place(symbol, 0);
        break;
      }
      default: log_once("GS ( k 31 " + std::to_string(fn) + ": unknown function");
    }
  } else if (cn == kPdf417Function) {
    switch (fn) {
      case 0x41: pdf_.columns = n; break;
      case 0x42: pdf_.rows = n; break;
      case 0x43: pdf_.module_width = std::clamp<int>(n, 1, 16); break;
      case 0x44: pdf_.row_height = n; break;
      case 0x45: pdf_.level = c.size() > 8 ? c[8] - 48 : 1; break;
      case 0x46: break;  // options: none drawn
      case 0x50: pdf_data_.assign(c.begin() + 8, c.end()); break;
      case 0x51: {
        std::string error;
        const Bitmap symbol = draw_pdf417(pdf_data_, pdf_, error);
        if (symbol.empty()) log_once("PDF417: " + error);
        place(symbol, 0);
        break;
      }
      default: log_once("GS ( k 30 " + std::to_string(fn) + ": unknown function");
    }
  } else if (cn == kAztecFunction || cn == kDataMatrixFunction) {
    // fn 42 (Aztec) and 43 (DataMatrix) the module size; 50 stores, 51
    // prints; the symbol's size, mode and level are libzint's choice.
    const bool aztec = cn == kAztecFunction;
    if (fn == (aztec ? 0x42 : 0x43)) {
      matrix_module_ = std::clamp<int>(n, 1, 16);
    } else if (fn == 0x50) {
      matrix_data_.assign(c.begin() + 8, c.end());
    } else if (fn == 0x51) {
      std::string error;
      const Bitmap symbol = draw_matrix(aztec ? MatrixSymbol::kAztec : MatrixSymbol::kDataMatrix,
                                        matrix_data_, matrix_module_, error);
      if (symbol.empty()) log_once(std::string(aztec ? "Aztec" : "DataMatrix") + ": " + error);
      place(symbol, 0);
    }
  } else {
    log_once("GS ( k: unknown symbol " + std::to_string(cn));
  }
}

// US Q 02: two QR codes side by side. p1 is the module size; then per code
// its x (2 bytes, big-endian), its data length (2, big-endian), its level
// (0 to 3), its version and its data.
void PaperPrinter::double_qr(const Bytes &c) {
  const int module = std::clamp<int>(c[3], 1, 16);
  Bitmap both(receipt_.paper_width(), 0);
  size_t at = 4;
  for (int code = 0; code < 2; ++code) {
    const int x = u16_big(c, at), length = u16_big(c, at + 2);
    const int level = c[at + 4] + 1, version = c[at + 5];
    const Bytes data(c.begin() + at + 6, c.begin() + at + 6 + length);
    at += 6 + length;
    std::string error;
    const Bitmap symbol = draw_qr(data, version, level, module, error);
    if (symbol.empty()) log_once("double QR code: " + error);
    both.grow(symbol.height());
    both.draw(symbol, x, 0);
  }
  place(both, 0);
}

void PaperPrinter::rules(const Bytes &c) {
  std::vector<std::pair<int, int>> spans;
  for (size_t at = 3; at + 3 < c.size(); at += 4) spans.emplace_back(u16(c, at), u16(c, at + 2));
  receipt_.rule(spans);
}

// GS v 0 m: m bit 0 doubles the width, bit 1 the height.
void PaperPrinter::raster_band(const Bytes &c) {
  const Bitmap band = packed_rows(c.data() + 8, c.size() - 8, u16(c, 4), u16(c, 6));
  const Bitmap picture = band.scaled(c[3] & 1 ? 2 : 1, c[3] & 2 ? 2 : 1);
  place(picture, picture.height() - 1);
}

void PaperPrinter::run_length_row(const Bytes &c) {
  const Bitmap row = mvsim::run_length_row(c.data() + 5, c.size() - 5);
  if (row.empty()) log_once("US ( P: a row that does not decode");
  place(row, 0);
}

// US ( J pL pH wL wH k entity.
void PaperPrinter::jbig_band(const Bytes &c) {
  if (c.size() < 8) return;
  std::string error;
  const Bitmap band = jbig_image(c.data() + 8, c.size() - 8, u16(c, 5), c[7], error);
  if (band.empty()) log_once("US ( J: " + error);
  place(band, band.height() - 1);
}

// GS ( L pL pH m fn and GS 8 L p1..p4 m fn: fn 112 stores a raster
// (a bx by c xL xH yL yH rows), fn 2 and 50 print it; fn 69 and 85 print an
// NV or downloaded picture by its key code, which nobody defined here.
void PaperPrinter::graphics(const Bytes &c) {
  const size_t at = c[1] == 0x38 ? 7 : 5;
  if (c.size() < at + 2) return;
  const uint8_t fn = c[at + 1];
  if (fn == 0x70 && c.size() >= at + 10) {
    const int bx = std::clamp<int>(c[at + 3], 1, 2), by = std::clamp<int>(c[at + 4], 1, 2);
    stored_ = packed_rows(c.data() + at + 10, c.size() - at - 10, (u16(c, at + 6) + 7) / 8,
                          u16(c, at + 8))
                  .scaled(bx, by);
  } else if (fn == 0x02 || fn == 0x32) {
    place(stored_, stored_.height() - 1);
  } else if ((fn == 0x45 || fn == 0x55) && c.size() >= at + 6) {
    char name[40];
    std::snprintf(name, sizeof name, "picture %c%c", c[at + 2], c[at + 3]);
    placeholder(name, std::clamp<int>(c[at + 4], 1, 2), std::clamp<int>(c[at + 5], 1, 2));
  } else {
    log_once(std::string(c[1] == 0x38 ? "GS 8 L" : "GS ( L") + " function " +
             std::to_string(fn) + " not drawn");
  }
}

// ESC ! n: bit 0 font B, 3 emphasis, 4 double height, 5 double width, 7
// underline.
void PaperPrinter::print_mode(const Bytes &c) {
  TextStyle &style = typesetter_.style();
  style.small_font = c[2] & 0x01;
  style.bold = c[2] & 0x08;
  style.height_scale = c[2] & 0x10 ? 2 : 1;
  style.width_scale = c[2] & 0x20 ? 2 : 1;
  style.underline = c[2] & 0x80 ? 1 : 0;
}

// Double strike looks like emphasis on a thermal head.
void PaperPrinter::double_strike(const Bytes &c) { typesetter_.style().bold = c[2] & 1; }

void PaperPrinter::default_line_height(const Bytes &) {
  line_height_ = kDefaultLineHeight;
  receipt_.set_line_height(line_height_);
}

// ESC D n1 ... nk NUL: ascending columns; ESC D NUL clears them all.
void PaperPrinter::tab_stops(const Bytes &c) {
  tabs_.clear();
  for (size_t i = 2; i < c.size() && c[i] != 0; ++i)
    if (tabs_.empty() || c[i] > tabs_.back()) tabs_.push_back(c[i]);
  if (tabs_.empty()) tabs_.push_back(0);  // none: HT does nothing
}

void PaperPrinter::tab() {
  const int cell = typesetter_.character(U' ', false).width();
  if (cell <= 0) return;
  const int x = page_mode_ ? page_.x : receipt_.x();
  const int column = x / cell;
  int next = -1;
  if (tabs_.empty()) {
    next = (column / 8 + 1) * 8;
  } else {
    for (int stop : tabs_)
      if (stop > column) {
        next = stop;
        break;
      }
  }
  if (next < 0) return;
  if (page_mode_)
    page_.x = next * cell;
  else
    receipt_.set_x(next * cell);
}

// The paper cannot go back on a sheet that grows: the line is printed and
// the reverse feed named.
void PaperPrinter::reverse_feed(const Bytes &) {
  if (!page_mode_) receipt_.feed(0);
  log_once("ESC e: reverse feed not drawn");
}

// ESC * m nL nH: columns of 8 dots (m 0, 1) or 24 (m 32, 33), top bit
// first; single density doubles each column, 8-dot rows are three dots
// high. Part of the line, as characters are.
void PaperPrinter::bit_image(const Bytes &c) {
  const int m = c[2];
  if (m != 0 && m != 1 && m != 32 && m != 33) {
    log_once("ESC * " + std::to_string(m) + ": no such density");
    return;
  }
  const Bitmap image = column_image(c.data() + 5, u16(c, 3), m >= 32 ? 3 : 1);
  const Bitmap drawn = image.scaled(m & 1 ? 1 : 2, m >= 32 ? 1 : 3);
  if (page_mode_)
    page_.put_character(drawn);
  else
    receipt_.put(drawn);
}

// GS * x y: x * 8 columns of y bytes, top bit first.
void PaperPrinter::define_downloaded(const Bytes &c) {
  downloaded_ = column_image(c.data() + 4, c[2] * 8, c[3]);
}

// GS / m: bit 0 doubles the width, bit 1 the height.
void PaperPrinter::print_downloaded(const Bytes &c) {
  if (downloaded_.empty()) {
    placeholder("GS / without GS *", 1, 1);
    return;
  }
  const Bitmap picture = downloaded_.scaled(c[2] & 1 ? 2 : 1, c[2] & 2 ? 2 : 1);
  place(picture, picture.height() - 1);
}

// FS p n m: NV picture n, m 0 to 3 (48 to 51) doubling as GS / does.
void PaperPrinter::print_nv_image(const Bytes &c) {
  placeholder("NV picture " + std::to_string(c[2]), c[3] & 1 ? 2 : 1, c[3] & 2 ? 2 : 1);
}

void PaperPrinter::placeholder(const std::string &what, int x_scale, int y_scale) {
  constexpr int kSide = 96;
  Bitmap box(kSide, kSide);
  box.fill(0, 0, kSide, 1);
  box.fill(0, kSide - 1, kSide, 1);
  box.fill(0, 0, 1, kSide);
  box.fill(kSide - 1, 0, 1, kSide);
  for (int i = 0; i < kSide; ++i) {
    box.set(i, i, true);
    box.set(kSide - 1 - i, i, true);
  }
  const Bitmap picture = box.scaled(x_scale, y_scale);
  log_once(what + ": not drawn, a crossed box printed");
  place(picture, picture.height() - 1);
}

// ESC p m t1 t2 and DLE DC4 1 m t: the drawer kick, heard and not seen.
void PaperPrinter::pulse(const Bytes &c) {
  if (c[0] == 0x10 && c[2] != 1) return;  // DLE DC4 2, 7, 8: power and buffers
  const int pin = c[1] == 0x70 ? c[2] : c.size() > 3 ? c[3] : 0;
  log_("drawer pulse on pin " + std::to_string(pin & 1 ? 5 : 2));
}

void PaperPrinter::page_mode(const Bytes &) {
  page_mode_ = true;
  page_.clear();
}

void PaperPrinter::standard_mode(const Bytes &) { page_mode_ = false; }

void PaperPrinter::print_page(const Bytes &) {
  if (!page_mode_) return;
  receipt_.block(page_.print());
  page_.clear();
  end_sheet();
}

void PaperPrinter::clear_page(const Bytes &) { page_.clear(); }

void PaperPrinter::page_area(const Bytes &c) {
  page_.set_area(u16(c, 2), u16(c, 4), u16(c, 6), u16(c, 8));
}

void PaperPrinter::page_direction(const Bytes &c) { page_.set_direction(c[2] & 3); }

// US ( R 0A 00 x1 y1 x2 y2 (big-endian) colour 01.
void PaperPrinter::page_rect(const Bytes &c) {
  if (c.size() < 14) return;
  page_.rectangle(u16_big(c, 5), u16_big(c, 7), u16_big(c, 9), u16_big(c, 11), c[13] != 0);
}

void PaperPrinter::black_mark_mode(const Bytes &c) { black_mark_ = c[7] == 0x44; }

void PaperPrinter::next_black_mark(const Bytes &) {
  if (black_mark_) receipt_.feed_to_mark(kMarkPitch, mark_print_offset_);
}

// GS ( F 04 00 a s nL nH: a 1 the print position, 2 the cut position; s 1
// makes the distance negative.
void PaperPrinter::black_mark_position(const Bytes &c) {
  if (c.size() < 9) return;
  const int distance = (c[6] ? -1 : 1) * u16(c, 7);
  if (c[5] == 1) mark_print_offset_ = distance;
  if (c[5] == 2) mark_cut_offset_ = distance;
}

void PaperPrinter::black_mark_cut(const Bytes &) {
  if (black_mark_) receipt_.feed_to_mark(kMarkPitch, mark_cut_offset_);
  end_sheet();
}

void PaperPrinter::unknown_function(const Bytes &c) {
  char name[48];
  std::snprintf(name, sizeof name, "unknown command %02X %02X %02X skipped", c[0], c[1], c[2]);
  log_once(name);
}

}  // namespace mvsim
