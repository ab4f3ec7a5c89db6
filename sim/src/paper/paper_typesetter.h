// Text bytes to the pictures of their characters, in the style the printer
// state sets: cells of 12 x 24 (single-byte) or 24 x 24 (multi-byte) dots,
// or 9 x 17 in font B; scales, bold, underline, white on black, a quarter
// turn, character spacing.
#pragma once

#include "paper/paper_barcode.h"
#include "paper/paper_bitmap.h"
#include "paper/paper_font.h"
#include "paper/paper_text.h"

#include <optional>

namespace mvsim {

struct TextStyle {
  bool small_font = false;  // ESC M 1
  int width_scale = 1;      // 1 to 8
  int height_scale = 1;
  bool bold = false;
  int underline = 0;  // dots
  bool white_on_black = false;
  bool rotated = false;  // a quarter turn clockwise
  int right_spacing = 0;
  int kanji_left_spacing = 0;
  int kanji_right_spacing = 0;
};

class Typesetter {
 public:
  bool has_font() const { return font_.loaded(); }
  TextDecoder &decoder() { return decoder_; }
  TextStyle &style() { return style_; }

  // The character once its last byte came; control bytes give none.
  std::optional<Bitmap> feed(uint8_t byte);
  // The character in the current style, in a single-byte cell or a wide one.
  Bitmap character(char32_t code, bool wide);
  // The height of a line of text in the current style.
  int cell_height() const;
  // The bars with their readable text above, below or both, in plain
  // font A or B, centred; `bars_top` is where the bars begin.
  Bitmap with_readable_text(const Barcode &barcode, const BarcodeStyle &style, int &bars_top);

 private:
  Font font_;
  TextDecoder decoder_;
  TextStyle style_;
};

}  // namespace mvsim
