/*
 * Size bounds for pictures, and the clearing of unused trailing bits in packed 1-bit rows.
 */
#include "imaging/KxRaster.h"
#include "platform/last_error.h"

#include <algorithm>

namespace morvane {

bool PictureSizeAllowed(int64_t width, int64_t height) {
  if (width < 1 || width > kMaxPictureSide)
    return Refuse("picture: %lld dots wide, limit 1 to %lld", static_cast<long long>(width),
                  static_cast<long long>(kMaxPictureSide));
  if (height < 1 || height > kMaxPictureSide)
    return Refuse("picture: %lld dots high, limit 1 to %lld", static_cast<long long>(height),
                  static_cast<long long>(kMaxPictureSide));
  return true;
}

std::vector<uint8_t> ClearPadBits(const uint8_t *rows, int bytesPerRow, int width, int height) {
  std::vector<uint8_t> out(rows, rows + static_cast<size_t>(bytesPerRow) * height);
  // whole counts the bytes fully inside the width. Width 10 gives whole 1, and 0xFF00 >> 2 keeps
  // bits 7 and 6 of byte 1. Width 16 with 3 bytes per row clears byte 2 entirely, since the mask's
  // low byte is 0. When whole reaches bytesPerRow there is nothing to clear.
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
