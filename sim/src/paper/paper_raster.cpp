/*
 * Turns packed 1-bit image data into Bitmaps, most significant bit first. packed_rows reads plain
 * rows, and run_length_row expands a run-length row or passes a raw one through to it. jbig_image
 * feeds a JBIG85 entity to the jbig85 decoder. The decoder's line_out callback writes each row
 * into the Bitmap through a Decoded that holds the target and its row width.
 */
#include "paper/paper_raster.h"

extern "C" {
#include <jbig85.h>
}

#include <algorithm>

namespace mvsim {

namespace {

struct Decoded {
  Bitmap &image;
  int bytes_per_row;
};

int line_out(const jbg85_dec_state *, unsigned char *start, size_t len, unsigned long y,
             void *file) {
  auto *out = static_cast<Decoded *>(file);
  // A nonzero return asks the decoder to stop, so extra rows are dropped instead of written.
  if (y >= static_cast<unsigned long>(out->image.height())) return 1;  // more rows than announced
  // Copies no more bytes than either the decoder gave or the row holds.
  const int bytes = std::min(static_cast<int>(len), out->bytes_per_row);
  const int row = static_cast<int>(y);
  for (int x = 0; x < bytes * 8; ++x) out->image.set(x, row, (start[x / 8] >> (7 - x % 8)) & 1);
  return 0;
}

}  // namespace

Bitmap packed_rows(const uint8_t *data, size_t size, int bytes_per_row, int height) {
  Bitmap out(bytes_per_row * 8, height);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const size_t at = static_cast<size_t>(y) * bytes_per_row + x / 8;
      // Bytes past size leave their dots clear, so short data gives a blank tail.
      if (at < size) out.set(x, y, (data[at] >> (7 - x % 8)) & 1);
    }
  return out;
}

Bitmap run_length_row(const uint8_t *data, size_t size) {
  if (size == 0) return Bitmap();
  // A leading zero means the rest is one raw row: size 5 gives a 4-byte, 32-dot row.
  if (data[0] == 0) return packed_rows(data + 1, size - 1, static_cast<int>(size - 1), 1);
  const size_t pairs = data[0];
  // data[0] counts the bytes of (value, count) pairs; 04 FF 03 00 02 expands to FF FF FF 00 00, a
  // 40-dot row.
  if (pairs % 2 != 0 || 1 + pairs > size) return Bitmap();
  Bytes row;
  for (size_t i = 1; i < 1 + pairs; i += 2) row.insert(row.end(), data[i + 1], data[i]);
  return packed_rows(row.data(), row.size(), static_cast<int>(row.size()), 1);
}

Bitmap jbig_image(const uint8_t *data, size_t size, int width, int height, std::string &error) {
  const int bytes_per_row = (std::max(width, 0) + 7) / 8;
  Bitmap image(bytes_per_row * 8, height);
  if (image.empty()) return image;
  // The decoder keeps the current row and its two predecessors.
  Bytes lines(static_cast<size_t>(bytes_per_row) * 3);
  Decoded out{image, bytes_per_row};
  jbg85_dec_state state;
  jbg85_dec_init(&state, lines.data(), lines.size(), line_out, &out);
  Bytes entity(data, data + size);
  size_t used = 0;
  int result = jbg85_dec_in(&state, entity.data(), entity.size(), &used);
  // JBG_EAGAIN means the decoder wants more input; jbg85_dec_end finishes with what it has.
  if (result == JBG_EAGAIN) result = jbg85_dec_end(&state);
  // JBG_EOK_INTR follows line_out stopping early and still counts as success, keeping the rows
  // decoded so far.
  if (result != JBG_EOK && result != JBG_EOK_INTR) {
    error = jbg85_strerror(result);
    return Bitmap();
  }
  return image;
}

}  // namespace mvsim
