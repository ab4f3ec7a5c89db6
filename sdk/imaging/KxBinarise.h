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
// Luminance blended over white by alpha (0 transparent).
uint8_t LuminanceOverWhite(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Grey bytes (stride bytes per row) to a packed raster of width x height.
// Error diffusion keeps three rows of doubles, not a copy of the picture.
KxRaster Binarise(const uint8_t *grey, int width, int height, size_t stride, int method);

}  // namespace morvane
