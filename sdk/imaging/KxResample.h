#pragma once
#include "imaging/KxPictureDecoder.h"

namespace morvane {

// Bicubic resampling (cubic convolution, a = -1) to width x height, both at
// least 1. Taps and weights are worked out once per column and per row
// instead of per pixel; each pixel's sum is formed in the same order as the
// plain per-pixel formula, so the bytes are the same.
KxRgbImage ResampleBicubic(const KxRgbImage &source, int width, int height);

}  // namespace morvane
