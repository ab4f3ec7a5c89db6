#pragma once
#include <cstddef>
#include <cstdint>

#include "imaging/KxPictureDecoder.h"

namespace morvane {

// PNG files decoded row by row into the RGB picture, with the conversions
// stb_image makes (palette and grey expanded, 16-bit samples cut to their
// high byte), so the pixels are the same; alpha and transparency entries
// lay the picture over white. It holds no copy of the inflated data: a
// picture costs its RGB size (4/3 of it with alpha) and the file. False for
// anything that is not a PNG it can read whole; the caller then tries
// stb_image. components: what the file itself holds (1 to 4).
bool PngDecodeRgb(const uint8_t *data, size_t length, KxRgbImage &out, int &components);

}  // namespace morvane
