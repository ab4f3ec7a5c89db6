// Barcodes, QR codes and PDF417 symbols drawn by libzint, a renderer that
// shares nothing with the SDK's own.
#pragma once

#include "core/bytes.h"
#include "paper/paper_bitmap.h"

#include <string>

namespace mvsim {

struct BarcodeStyle {
  int unit = 2;     // dots per narrow module
  int height = 60;  // dots
  // GS H: bit 0 the readable text above the bars, bit 1 below.
  int text_position = 0;
  bool small_text = false;  // GS f 1: the text in font B
};

struct Pdf417Style {
  int columns = 0;       // 1 to 30; 0 lets the data choose
  int rows = 0;          // 3 to 90; 0 lets the data choose
  int module_width = 3;  // dots
  int row_height = 3;    // module widths, 2 to 8
  int level = 1;         // error correction, 0 to 8
};

struct Barcode {
  Bitmap bars;
  std::string text;  // what a reader reads, check digits included
};

// GS k m: m 0 to 8 or 65 to 73 (UPC-A, UPC-E, EAN-13, EAN-8, Code 39, ITF,
// Codabar, Code 93, Code 128). Empty bars with a message in `error` when
// libzint refuses the data or m is unknown.
Barcode draw_barcode(uint8_t m, const Bytes &data, const BarcodeStyle &style, std::string &error);
// level 1 to 4 (L, M, Q, H); version 0 lets the data choose.
Bitmap draw_qr(const Bytes &data, int version, int level, int module, std::string &error);
Bitmap draw_pdf417(const Bytes &data, const Pdf417Style &style, std::string &error);
enum class MatrixSymbol { kAztec, kDataMatrix };
Bitmap draw_matrix(MatrixSymbol kind, const Bytes &data, int module, std::string &error);

}  // namespace mvsim
