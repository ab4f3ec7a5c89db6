// The paper in standard mode: a sheet that grows as it is printed, the line
// being composed (characters and positions, printed on a line feed), and
// pictures printed as blocks of their own.
#pragma once

#include "paper/paper_bitmap.h"

#include <vector>

namespace mvsim {

enum class Alignment { kLeft, kCentre, kRight };

class Receipt {
 public:
  explicit Receipt(int paper_width);

  int paper_width() const { return paper_width_; }
  bool blank() const { return y_ == 0 && line_.empty(); }

  // GS L and GS W: the print area, cut to the paper.
  void set_left_margin(int dots);
  void set_area_width(int dots);
  void set_alignment(Alignment a) { alignment_ = a; }
  void set_line_height(int dots) { line_height_ = dots; }
  void set_upside_down(bool on) { upside_down_ = on; }

  // A character at the print position; a full line is printed first.
  void put(const Bitmap &character);
  int x() const { return x_; }
  void set_x(int dots) { x_ = dots; }
  void move_x(int dots) { x_ += dots; }
  // LF: the line (or, when empty, a line's height of paper).
  void line_feed();
  // Prints the line, if any, and feeds `dots` after its top.
  void feed(int dots);
  // The line so far, then the picture on a line of its own, aligned.
  void block(const Bitmap &picture);
  // A rule of one dot from x1 to x2 within the print area, then one dot of
  // feed.
  void rule(const std::vector<std::pair<int, int>> &spans);
  // Feeds to the next multiple of `pitch`, plus `offset`.
  void feed_to_mark(int pitch, int offset);
  // The paper so far, at least one row; the next sheet starts blank.
  Bitmap cut();

 private:
  void print_line(int advance);
  // Grows the sheet for `rows` at y_; false when the bound is reached.
  bool room(int rows);

  int paper_width_;
  int left_margin_ = 0;
  int area_width_;
  Alignment alignment_ = Alignment::kLeft;
  int line_height_ = 32;
  bool upside_down_ = false;
  Bitmap sheet_;
  int y_ = 0;
  int x_ = 0;
  std::vector<std::pair<int, Bitmap>> line_;
};

}  // namespace mvsim
