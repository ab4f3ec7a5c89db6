#pragma once
#include <cstddef>
#include <cstdint>

#include "imaging/KxRaster.h"

namespace morvane {

enum KxPixelFormat {
  kBitsMsbFirst = 1,
  kBitsLsbFirst = 2,
  kGrey = 3,
  kRgb = 4,
  kBgr = 5,
  kArgb = 6,
  kRgba = 7,
  kAbgr = 8,
  kBgra = 9,
};

// An encoded picture decoded, resampled to width x height when its own size
// differs, and binarised. Fails on undecodable data, an unknown method or a
// size of 0 or beyond the bound.
bool RasterFromData(const uint8_t *data, size_t length, int width, int height, int method,
                    KxRaster &out);
bool RasterFromFile(const char *path, int width, int height, int method, KxRaster &out);

// As above at the size the target size rule gives the picture for the
// caller's requested width and height (0 or less: follow the other side,
// or the picture's own). The picture is decoded once, its size taken from
// the decoding.
bool RasterFromDataAtRequestedSize(const uint8_t *data, size_t length, int requestedWidth,
                                   int requestedHeight, int method, KxRaster &out);
bool RasterFromFileAtRequestedSize(const char *path, int requestedWidth, int requestedHeight,
                                   int method, KxRaster &out);

// Raw pixels in one of the nine layouts, not scaled. Fails without reading
// a pixel when the buffer is shorter than stride * (height - 1) plus one
// row, when a size is 0, negative or beyond the bound, or, for the 1-bit
// layouts, when the stride cannot hold a row of width dots.
bool RasterFromPixels(const uint8_t *pixels, int64_t length, int width, int height, int stride,
                      int format, int method, KxRaster &out);

}  // namespace morvane
