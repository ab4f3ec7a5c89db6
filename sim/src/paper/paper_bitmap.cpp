/*
 * Stores a 1-bit picture as one byte per dot, row by row (dot x, y at index y * width + x), and
 * keeps width times height within kMaxDots by dropping rows in both the constructor and grow.
 * Reads outside the picture give white and writes there are ignored, so callers may draw partly
 * off the edge: fill clips its rectangle and draw copies only black dots through set. rotated,
 * scaled and inverted build new pictures, and from_rows unpacks packed rows.
 */
#include "paper/paper_bitmap.h"

#include <algorithm>

namespace mvsim {

namespace {

// The requested height cut to the rows that fit in kMaxDots at this width, and 0 for any zero or
// negative side; for example, width 832 and height 30000 give 24000 rows.
int rows_allowed(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<int>(std::min<size_t>(height, Bitmap::kMaxDots / width));
}

}  // namespace

// The height is derived from the already clamped width_, which works only because width_ is
// declared before height_ and dots_.
Bitmap::Bitmap(int width, int height)
    : width_(std::clamp(width, 0, static_cast<int>(kMaxDots))),
      height_(rows_allowed(width_, height)),
      dots_(static_cast<size_t>(width_) * height_, 0) {}

bool Bitmap::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return dots_[static_cast<size_t>(y) * width_ + x] != 0;
}

void Bitmap::set(int x, int y, bool black) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  dots_[static_cast<size_t>(y) * width_ + x] = black ? 1 : 0;
}

void Bitmap::fill(int x, int y, int w, int h, bool black) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The sums are taken in 64 bits so that x + w cannot overflow before the clip, and a negative w
  // or h leaves the end below the start, so nothing is filled.
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + w, width_));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + h, height_));
  for (int row = y0; row < y1; ++row)
    for (int col = x0; col < x1; ++col) dots_[static_cast<size_t>(row) * width_ + col] = black;
}

void Bitmap::draw(const Bitmap &b, int x, int y) {
  for (int row = 0; row < b.height_; ++row)
    for (int col = 0; col < b.width_; ++col)
      if (b.dots_[static_cast<size_t>(row) * b.width_ + col]) set(x + col, y + row);
}

// Appending whole rows keeps every existing dot at its index, and a height past the bound leaves
// the picture unchanged.
bool Bitmap::grow(int height) {
  if (height <= height_) return true;
  if (rows_allowed(width_, height) < height) return false;
  dots_.resize(static_cast<size_t>(width_) * height, 0);
  height_ = height;
  return true;
}

Bitmap Bitmap::rotated(int quarter_turns) const {
  // Negative turns are normalised first: -1 becomes 3 and 5 becomes 1.
  const int turns = ((quarter_turns % 4) + 4) % 4;
  const bool sideways = turns % 2 == 1;
  Bitmap out(sideways ? height_ : width_, sideways ? width_ : height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      if (!dots_[static_cast<size_t>(y) * width_ + x]) continue;
      // Clockwise, as the paper moves.
      switch (turns) {
        case 0: out.set(x, y); break;
        // For example, a picture 3 wide and 2 high turned once becomes 2 wide and 3 high, and its
        // dot 0, 0 lands at 1, 0.
        case 1: out.set(height_ - 1 - y, x); break;
        case 2: out.set(width_ - 1 - x, height_ - 1 - y); break;
        default: out.set(y, width_ - 1 - x); break;
      }
    }
  return out;
}

Bitmap Bitmap::scaled(int sx, int sy) const {
  // Each output dot copies the source dot at x / sx, y / sy, so every source dot becomes a block
  // of sx by sy dots.
  Bitmap out(width_ * sx, height_ * sy);
  for (int y = 0; y < out.height_; ++y)
    for (int x = 0; x < out.width_; ++x) out.set(x, y, at(x / sx, y / sy));
  return out;
}

Bitmap Bitmap::inverted() const {
  Bitmap out = *this;
  for (uint8_t &dot : out.dots_) dot ^= 1;
  return out;
}

Bitmap Bitmap::from_rows(const uint8_t *rows, int bytes_per_row, int height) {
  // Eight dots come from each byte; when the constructor cuts the height, only the rows it kept
  // are read from `rows`.
  Bitmap out(bytes_per_row * 8, height);
  for (int y = 0; y < out.height_; ++y)
    for (int x = 0; x < out.width_; ++x)
      out.set(x, y, (rows[static_cast<size_t>(y) * bytes_per_row + x / 8] >> (7 - x % 8)) & 1);
  return out;
}

}  // namespace mvsim
