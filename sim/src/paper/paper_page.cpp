/*
 * Keeps the page area's canvas in the draw direction's coordinates, storing it transposed for the
 * sideways directions 1 and 3. print turns the canvas into the paper's orientation and places it
 * at the area's offset below top_ blank rows. Both set_area and a switch between upright and
 * sideways directions replace the canvas with a blank one.
 */
#include "paper/paper_page.h"

#include <algorithm>

namespace mvsim {

namespace {

// Quarter turns clockwise from the direction's coordinates to the paper's.
constexpr int kTurns[] = {0, 3, 2, 1};

}  // namespace

PageCanvas::PageCanvas(int paper_width)
    : paper_width_(paper_width), canvas_(paper_width, paper_width) {}

void PageCanvas::set_area(int area_x, int area_y, int width, int height) {
  left_ = std::clamp(area_x, 0, paper_width_ - 1);
  top_ = std::max(area_y, 0);
  const int w = std::clamp(width, 1, paper_width_ - left_);
  const int h = std::clamp(height, 1, kMaxPageLength);
  // Odd directions swap the sides, so that the rotation in print lays w dots across the paper.
  canvas_ = direction_ % 2 == 0 ? Bitmap(w, h) : Bitmap(h, w);
  x = y = 0;
}

void PageCanvas::set_direction(int direction) {
  const int next = direction & 3;
  if (next % 2 != direction_ % 2) canvas_ = Bitmap(canvas_.height(), canvas_.width());
  direction_ = next;
}

void PageCanvas::clear() { canvas_ = Bitmap(canvas_.width(), canvas_.height()); }

void PageCanvas::put_character(const Bitmap &c) {
  // For example, a character 24 dots high put at y 30 has its top at row 9.
  canvas_.draw(c, x, y - c.height() + kBaseline);
  x += c.width();
}

void PageCanvas::rectangle(int x1, int y1, int x2, int y2, bool black) {
  canvas_.fill(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1,
               black);
}

Bitmap PageCanvas::print() const {
  const Bitmap page = canvas_.rotated(kTurns[direction_]);
  // The paper's height includes top_ blank rows above the page.
  Bitmap paper(paper_width_, top_ + page.height());
  paper.draw(page, left_, top_);
  return paper;
}

}  // namespace mvsim
