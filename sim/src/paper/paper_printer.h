// The virtual printer's paper side: every printing command of the command
// table drawn on paper, standard mode on a growing receipt, page mode on a
// page area, label mode on labels. Every cut, page print and label copy
// ends a sheet.
#pragma once

#include "paper/paper_barcode.h"
#include "paper/paper_label.h"
#include "paper/paper_page.h"
#include "paper/paper_receipt.h"
#include "paper/paper_typesetter.h"
#include "printer/printer_commands.h"

#include <functional>
#include <set>
#include <string>

namespace mvsim {

class PaperPrinter {
 public:
  using SheetOut = std::function<void(const Bitmap &)>;
  using Log = std::function<void(const std::string &)>;

  PaperPrinter(int paper_width, SheetOut sheet_out, Log log);

  void command(const CommandForm &form, const Bytes &c);
  void data(uint8_t byte);
  void skipped(const CommandForm &form, size_t length);
  // A command the table does not know: named once, counted on its sheet.
  void unknown(const Bytes &bytes);

 private:
  using Handler = void (PaperPrinter::*)(const Bytes &);
  static Handler handler(PrinterCommand id);

  void log_once(const std::string &message);
  void end_sheet();
  // A picture where the print position is: a block of its own on the
  // receipt; in page mode at x, its top `rise` rows above y.
  void place(const Bitmap &b, int rise);

  void reset(const Bytes &);
  void multi_byte_mode(const Bytes &);
  void single_byte_mode(const Bytes &);
  void multi_byte_encoding(const Bytes &c);
  void code_page(const Bytes &c);
  void character_set(const Bytes &c);
  void left_margin(const Bytes &c);
  void area_width(const Bytes &c);
  void absolute_x(const Bytes &c);
  void relative_x(const Bytes &c);
  void absolute_y(const Bytes &c);
  void relative_y(const Bytes &c);
  void alignment(const Bytes &c);
  void scale(const Bytes &c);
  void font(const Bytes &c);
  void right_spacing(const Bytes &c);
  void kanji_spacing(const Bytes &c);
  void line_height(const Bytes &c);
  void bold(const Bytes &c);
  void underline(const Bytes &c);
  void upside_down(const Bytes &c);
  void white_on_black(const Bytes &c);
  void rotate(const Bytes &c);
  void barcode_unit(const Bytes &c);
  void barcode_height(const Bytes &c);
  void barcode_text_position(const Bytes &c);
  void barcode_text_font(const Bytes &c);
  void feed_lines(const Bytes &c);
  void feed_dots(const Bytes &c);
  void cut(const Bytes &);
  void feed_and_cut(const Bytes &c);
  void self_test(const Bytes &);
  void barcode(const Bytes &c);
  void symbol_function(const Bytes &c);
  void double_qr(const Bytes &c);
  void rules(const Bytes &c);
  void raster_band(const Bytes &c);
  void run_length_row(const Bytes &c);
  void jbig_band(const Bytes &c);
  void graphics(const Bytes &c);
  void print_mode(const Bytes &c);
  void double_strike(const Bytes &c);
  void default_line_height(const Bytes &);
  void tab_stops(const Bytes &c);
  void tab();
  void reverse_feed(const Bytes &);
  void bit_image(const Bytes &c);
  void define_downloaded(const Bytes &c);
  void print_downloaded(const Bytes &c);
  void print_nv_image(const Bytes &c);
  void pulse(const Bytes &c);
  // A picture it cannot draw (never defined, or a QR code of model 1): a
  // crossed box.
  void placeholder(const std::string &what, int x_scale, int y_scale);
  void page_mode(const Bytes &);
  void standard_mode(const Bytes &);
  void print_page(const Bytes &);
  void clear_page(const Bytes &);
  void page_area(const Bytes &c);
  void page_direction(const Bytes &c);
  void page_rect(const Bytes &c);
  void black_mark_mode(const Bytes &c);
  void next_black_mark(const Bytes &);
  void black_mark_position(const Bytes &c);
  void black_mark_cut(const Bytes &);
  void unknown_function(const Bytes &c);

  SheetOut sheet_out_;
  Log log_;
  std::set<std::string> logged_;
  Typesetter typesetter_;
  Receipt receipt_;
  PageCanvas page_;
  LabelPrinter label_;
  bool page_mode_ = false;
  int line_height_ = 32;
  BarcodeStyle barcode_;
  // GS ( k: the QR code's and PDF417's settings and stored data.
  int qr_module_ = 3, qr_level_ = 1;
  int qr_model_ = 0x32;  // GS ( k 31 41: 31 model 1, 32 model 2
  Pdf417Style pdf_;
  Bytes qr_data_, pdf_data_;
  int matrix_module_ = 3;  // Aztec and DataMatrix
  Bytes matrix_data_;
  Bitmap stored_;      // GS ( L / GS 8 L function 112
  Bitmap downloaded_;  // GS *
  // ESC D: tab stops in characters; every 8 until one is set.
  std::vector<int> tabs_;
  size_t unknown_on_sheet_ = 0;
  bool black_mark_ = false;
  int mark_print_offset_ = 0, mark_cut_offset_ = 0;
};

}  // namespace mvsim
