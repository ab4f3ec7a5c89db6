#include "imaging/KxRaster.h"

#include <algorithm>

namespace morvane {

bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

std::vector<uint8_t> ClearPadBits(const uint8_t *rows, int bytesPerRow, int width, int height) {
  std::vector<uint8_t> out(rows, rows + static_cast<size_t>(bytesPerRow) * height);
  const int whole = std::min(width / 8, bytesPerRow);
  for (int y = 0; y < height; ++y) {
    uint8_t *row = out.data() + static_cast<size_t>(y) * bytesPerRow;
    if (whole < bytesPerRow) {
      row[whole] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
      std::fill(row + whole + 1, row + bytesPerRow, 0);
    }
  }
  return out;
}

}  // namespace morvane
