// Label mode: a page opened with SUB [ at a size, items drawn at absolute
// positions, printed n times with SUB O.
#pragma once

#include "core/bytes.h"
#include "paper/paper_barcode.h"
#include "paper/paper_bitmap.h"
#include "paper/paper_typesetter.h"
#include "printer/printer_commands.h"

#include <functional>
#include <string>

namespace mvsim {

class LabelPrinter {
 public:
  using SheetOut = std::function<void(const Bitmap &)>;
  using Log = std::function<void(const std::string &)>;

  // Text takes its characters (and their encoding) from `typesetter`.
  LabelPrinter(int paper_width, Typesetter &typesetter, SheetOut sheet_out, Log log);

  // A label command; `barcode` holds the receipt's barcode text position.
  void command(PrinterCommand id, const Bytes &c, const BarcodeStyle &barcode);

 private:
  void begin(const Bytes &c);
  void print(const Bytes &c);
  void text(const Bytes &c);
  void barcode(const Bytes &c, const BarcodeStyle &receipt);
  void qr(const Bytes &c);
  void pdf417(const Bytes &c);
  void line(const Bytes &c);
  void rect(const Bytes &c);
  void box(const Bytes &c);
  void image(const Bytes &c);
  void jbig_image(const Bytes &c);
  // A symbol at x, y turned by `rotation` quarter turns.
  void put(const Bitmap &b, int x, int y, int rotation);
  // Pictures and areas at label positions, moved by the page's offset.
  void draw(const Bitmap &b, int x, int y);
  void fill(int x, int y, int w, int h, bool black);

  const int paper_width_;
  Typesetter &typesetter_;
  SheetOut sheet_out_;
  Log log_;
  Bitmap page_;
  int rotation_ = 0;
  int origin_x_ = 0, origin_y_ = 0;
};

}  // namespace mvsim
