/*
 * Turns text bytes into character pictures in the current TextStyle. feed gets code points from
 * the decoder and drops control codes. character draws the font glyph into a cell and applies
 * spacing, bold, underline, the quarter turn, scaling and inversion in that order.
 * with_readable_text sets a plain style for a barcode's human-readable text, restores the caller's
 * style, then stacks the text above, below or both sides of the bars.
 */
#include "paper/paper_typesetter.h"

#include <algorithm>
#include <vector>

namespace mvsim {

namespace {

constexpr int kCellHeight = 24, kSingleWidth = 12, kMultiWidth = 24;
constexpr int kSmallHeight = 17, kSmallWidth = 9;
// In multi-byte mode characters below this are drawn in a single-byte
// cell; in single-byte mode all are.
constexpr char32_t kFirstWide = 0x100;

}  // namespace

std::optional<Bitmap> Typesetter::feed(uint8_t byte) {
  const std::optional<char32_t> code = decoder_.feed(byte);
  // C0 controls and DEL give no picture; a 0A line feed yields nothing here.
  if (!code || *code < 0x20 || *code == 0x7F) return std::nullopt;
  // A cell is wide only in multi-byte mode and only from U+0100, so 'A' is always narrow.
  return character(*code, decoder_.multi_byte() && *code >= kFirstWide);
}

int Typesetter::cell_height() const {
  // Font B at height scale 2 gives 34 dots.
  return (style_.small_font ? kSmallHeight : kCellHeight) * style_.height_scale;
}

Bitmap Typesetter::character(char32_t code, bool wide) {
  const int height = style_.small_font ? kSmallHeight : kCellHeight;
  const int width = wide ? kMultiWidth : style_.small_font ? kSmallWidth : kSingleWidth;
  const Bitmap &glyph = font_.glyph(code, width, height);
  // Kanji spacing applies only to wide cells, and right_spacing only to narrow ones.
  const int left = wide ? style_.kanji_left_spacing : 0;
  const int right = wide ? style_.kanji_right_spacing : style_.right_spacing;
  // A narrow font A cell with right spacing 2 is 14 by 24 dots before turning and scaling.
  Bitmap cell(left + width + right, height);
  cell.draw(glyph, left, 0);
  // Bold: every dot doubled to its right.
  if (style_.bold) cell.draw(glyph, left + 1, 0);
  // The underline runs across the whole cell, spacing included, in its bottom rows.
  if (style_.underline > 0) cell.fill(0, height - style_.underline, cell.width(), style_.underline);
  // The cell turns before it is scaled, so the width scale still widens it across the page.
  if (style_.rotated) cell = cell.rotated(1);
  cell = cell.scaled(style_.width_scale, style_.height_scale);
  return style_.white_on_black ? cell.inverted() : cell;
}

}  // namespace mvsim

namespace mvsim {

Bitmap Typesetter::with_readable_text(const Barcode &barcode, const BarcodeStyle &style,
                                      int &bars_top) {
  // Bit 0 puts the text above and bit 1 below; 3 gives both.
  const bool above = style.text_position & 1, below = style.text_position & 2;
  bars_top = 0;
  if (barcode.bars.empty() || (!above && !below)) return barcode.bars;
  const TextStyle saved = style_;
  // The early return above comes before the swap, so every path that changes style_ restores it.
  style_ = TextStyle();
  style_.small_font = style.small_text;
  std::vector<Bitmap> characters;
  int text_width = 0;
  for (char ch : barcode.text) {
    // The cast keeps bytes from 80 up from becoming negative codes. The text goes straight to
    // character, bypassing the decoder.
    characters.push_back(character(static_cast<unsigned char>(ch), false));
    text_width += characters.back().width();
  }
  const int text_height = cell_height();
  style_ = saved;
  Bitmap text(text_width, text_height);
  int x = 0;
  for (const Bitmap &c : characters) {
    text.draw(c, x, 0);
    x += c.width();
  }
  // Bars and text are each centred in the wider of the two: bars 200 and text 240 put the bars at
  // x 20.
  const int width = std::max(text_width, barcode.bars.width());
  bars_top = above ? text_height : 0;
  Bitmap out(width, bars_top + barcode.bars.height() + (below ? text_height : 0));
  out.draw(barcode.bars, (width - barcode.bars.width()) / 2, bars_top);
  if (above) out.draw(text, (width - text_width) / 2, 0);
  if (below) out.draw(text, (width - text_width) / 2, bars_top + barcode.bars.height());
  return out;
}

}  // namespace mvsim
