/*
 * Lays out standard-mode output on a sheet that grows downward. put collects characters with their
 * x positions into a pending line, and print_line draws that line onto the sheet at y_, aligned,
 * standing on one base line and turned when upside down. block, rule and feed_to_mark first flush
 * any pending line, then draw or advance y_ themselves. Every advance goes through room, which
 * grows the sheet; when it refuses, nothing is drawn and y_ stays. cut hands back the sheet and
 * starts a fresh one of zero rows.
 */
#include "paper/paper_receipt.h"

#include <algorithm>

namespace mvsim {

Receipt::Receipt(int paper_width)
    : paper_width_(paper_width), area_width_(paper_width), sheet_(paper_width, 0) {}

void Receipt::set_left_margin(int dots) {
  left_margin_ = std::clamp(dots, 0, paper_width_ - 1);
  // Shrinks the area only when it no longer fits right of the margin: paper 576 with area 576 and
  // margin 100 gives area 476.
  area_width_ = std::min(area_width_, paper_width_ - left_margin_);
}

void Receipt::set_area_width(int dots) {
  area_width_ = std::clamp(dots, 1, paper_width_ - left_margin_);
}

void Receipt::put(const Bitmap &character) {
  // Wraps only a line that already holds something, so a character wider than the area is placed
  // alone instead of after an empty line.
  if (x_ + character.width() > area_width_ && !line_.empty()) line_feed();
  line_.emplace_back(x_, character);
  x_ += character.width();
}

void Receipt::line_feed() { print_line(line_height_); }

void Receipt::feed(int dots) {
  if (line_.empty()) {
    if (room(dots)) y_ += dots;
    return;
  }
  print_line(dots);
}

void Receipt::print_line(int advance) {
  int height = 0, used = 0;
  for (const auto &[x, c] : line_) {
    height = std::max(height, c.height());
    used = std::max(used, x + c.width());
  }
  Bitmap line(area_width_, height);
  // The shift is the space left right of the rightmost dot used: area 576 and used 500 give 38
  // when centred and 76 when right-aligned. A line wider than the area gets no shift.
  const int shift = alignment_ == Alignment::kCentre  ? std::max(area_width_ - used, 0) / 2
                    : alignment_ == Alignment::kRight ? std::max(area_width_ - used, 0)
                                                      : 0;
  // Characters of different heights stand on one base line.
  for (const auto &[x, c] : line_) line.draw(c, shift + x, height - c.height());
  line_.clear();
  x_ = 0;
  if (upside_down_) line = line.rotated(2);
  // The paper moves at least the line's height, so tall characters never reach into the next line.
  const int rows = std::max(advance, height);
  if (!room(rows)) return;
  sheet_.draw(line, left_margin_, y_);
  y_ += rows;
}

void Receipt::block(const Bitmap &picture) {
  if (!line_.empty()) line_feed();
  const int free = std::max(area_width_ - picture.width(), 0);
  const int shift = alignment_ == Alignment::kCentre  ? free / 2
                    : alignment_ == Alignment::kRight ? free
                                                      : 0;
  if (!room(picture.height())) return;
  sheet_.draw(picture, left_margin_ + shift, y_);
  y_ += picture.height();
}

void Receipt::rule(const std::vector<std::pair<int, int>> &spans) {
  if (!line_.empty()) line_feed();
  if (!room(1)) return;
  for (const auto &[x1, x2] : spans)
    sheet_.fill(left_margin_ + std::min(x1, x2), y_, std::abs(x2 - x1) + 1, 1);
  y_ += 1;
}

void Receipt::feed_to_mark(int pitch, int offset) {
  if (!line_.empty()) line_feed();
  // Pitch 100 and offset 10 take y_ 250 to 310, and y_ 95 to 110. A negative offset can give a
  // mark at or above y_, which feeds nothing.
  const int next = (y_ / pitch + 1) * pitch + offset;
  if (next > y_ && room(next - y_)) y_ = next;
}

Bitmap Receipt::cut() {
  if (!line_.empty()) line_feed();
  // A sheet with nothing printed still comes out one row high.
  sheet_.grow(std::max(y_, 1));
  Bitmap done = std::move(sheet_);
  sheet_ = Bitmap(paper_width_, 0);
  y_ = 0;
  return done;
}

bool Receipt::room(int rows) { return rows >= 0 && sheet_.grow(y_ + rows); }

}  // namespace mvsim
