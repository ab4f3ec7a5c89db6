// A 1-bit picture, one byte per dot (1 = black): glyphs, symbols, rasters,
// page and label canvases and the paper itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvsim {

// The longest page area or label: 300 mm at 8 dots per millimetre, so that
// 255 copies of it stay a few seconds' work.
constexpr int kMaxPageLength = 2400;

class Bitmap {
 public:
  Bitmap() = default;
  // A size beyond kMaxDots loses rows, so that no command's numbers can
  // ask for more memory than a long receipt takes.
  Bitmap(int width, int height);

  // The widest paper (832 dots) by 3 m at 8 dots per millimetre.
  static constexpr size_t kMaxDots = size_t{832} * 24000;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  bool at(int x, int y) const;
  // Dots outside the picture are dropped.
  void set(int x, int y, bool black = true);
  void fill(int x, int y, int w, int h, bool black = true);
  // The black dots of `b`, its top left corner at x, y.
  void draw(const Bitmap &b, int x, int y);
  // Grows downwards to at least `height` rows; false past the bound.
  bool grow(int height);

  Bitmap rotated(int quarter_turns) const;
  Bitmap scaled(int sx, int sy) const;
  Bitmap inverted() const;
  // Packed rows: leftmost dot in bit 7 of each row's first byte.
  static Bitmap from_rows(const uint8_t *rows, int bytes_per_row, int height);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> dots_;
};

}  // namespace mvsim
