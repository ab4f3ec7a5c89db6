// Page mode: items drawn into a page area at absolute positions, in the
// draw direction's own coordinates, printed as a whole on ESC FF.
#pragma once

#include "paper/paper_bitmap.h"

namespace mvsim {

class PageCanvas {
 public:
  explicit PageCanvas(int paper_width);

  // ESC W: the area on the paper (its offset from the left edge is kept).
  void set_area(int x, int y, int width, int height);
  // ESC T: 0 left to right from the top left, 1 bottom to top from the
  // bottom left, 2 right to left from the bottom right, 3 top to bottom
  // from the top right.
  void set_direction(int direction);
  void clear();

  // Print positions in the direction's coordinates: ESC $, ESC \, GS $,
  // GS \ set them.
  int x = 0;
  int y = 0;

  // Text stands on y, a few dots below it: the character's top is at
  // y - height + baseline.
  static constexpr int kBaseline = 3;
  void put_character(const Bitmap &c);
  // A picture at x, its top row at `top`: pictures and barcode bars stand
  // on y, QR codes hang from it.
  void put(const Bitmap &b, int top) { canvas_.draw(b, x, top); }
  // US ( R: corners in page coordinates; colour 0 white, else black.
  void rectangle(int x1, int y1, int x2, int y2, bool black);
  // The page as it comes out on paper: the area's offset and the draw
  // direction applied.
  Bitmap print() const;

 private:
  int paper_width_;
  int left_ = 0;
  int top_ = 0;
  int direction_ = 0;
  Bitmap canvas_;
};

}  // namespace mvsim
