// Raster payloads to pictures: packed rows, run-length rows and ITU-T T.85
// bands decoded with JBIG-KIT's own decoder.
#pragma once

#include "core/bytes.h"
#include "paper/paper_bitmap.h"

#include <string>

namespace mvsim {

// Packed rows, leftmost dot in bit 7; short data gives white rows.
Bitmap packed_rows(const uint8_t *data, size_t size, int bytes_per_row, int height);
// One row: a length byte, then that many (value, count) pairs, or 0 and
// the raw row. Empty when the pairs are cut short.
Bitmap run_length_row(const uint8_t *data, size_t size);
// A bi-level image entity of at most `width` dots by `height` rows; empty
// with a message in `error` when it does not decode.
Bitmap jbig_image(const uint8_t *data, size_t size, int width, int height, std::string &error);

}  // namespace mvsim
