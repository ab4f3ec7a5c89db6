#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/KxRaster.h"

namespace morvane {

enum KxBinariseMethod { kOrderedDither = 0, kMeanThreshold = 1, kErrorDiffusion = 2 };

bool BinariseMethodKnown(int method);

// 0 black to 255 white, truncated.
uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b);
// A value blended over white by alpha (0 transparent): with t = 1 - a/255,
// truncate(v (1 - t) + 255 t + 0.5); a transparent pixel becomes white.
uint8_t OverWhite(uint8_t value, uint8_t a);
// Luminance blended over white by alpha.
uint8_t LuminanceOverWhite(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Grey bytes (stride bytes per row) to a packed raster of width x height.
// Error diffusion keeps three rows of doubles, not a copy of the picture.
KxRaster Binarise(const uint8_t *grey, int width, int height, size_t stride, int method);

}  // namespace morvane
