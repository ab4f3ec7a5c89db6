#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

// The ITU-T T.85 bi-level image entity of height rows of bytesPerRow bytes,
// width dots wide: JBIG-KIT's encoder with options 0 and its own stripe
// height and adaptive-template defaults, as `pbmtojbg85 -p 0` writes it.
std::vector<uint8_t> EncodeJbig(const uint8_t *rows, int bytesPerRow, int width, int height);

// The band form the raster commands send: width is the whole rows.
std::vector<uint8_t> EncodeJbigBand(const uint8_t *rows, int bytesPerRow, int rowCount);

struct KxJbigImage {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<uint8_t> rows;
};

// Decodes a whole bi-level image entity. Its line buffer is sized from the
// header, within the picture size bound; a height changed on the way
// (NEWLEN) is the one reported. Fails on a stream that is corrupt,
// incomplete, empty or beyond the bound.
bool DecodeJbig(const uint8_t *data, size_t length, KxJbigImage &out);

}  // namespace morvane
