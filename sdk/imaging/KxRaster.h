#pragma once
#include <cstdint>
#include <vector>

namespace morvane {

// Pictures are refused beyond this side length: 20000 dots is 2.5 m at
// 203 dpi, far more than any printer takes, and keeps every buffer of a
// conversion under 20000 * 20000 * 4 bytes.
constexpr int64_t kMaxPictureSide = 20000;

// True when width x height is inside the bound (both at least 1).
bool PictureSizeAllowed(int64_t width, int64_t height);

// Packed 1-bit picture: rows top first, leftmost dot in bit 7, 1 = black.
struct KxRaster {
  std::vector<uint8_t> bytes;
  int bytesPerRow = 0;
  int width = 0;
  int height = 0;
};

inline int PackedRowBytes(int width) { return (width + 7) / 8; }

// A copy of rows with every bit at or beyond width cleared.
std::vector<uint8_t> ClearPadBits(const uint8_t *rows, int bytesPerRow, int width, int height);

}  // namespace morvane
