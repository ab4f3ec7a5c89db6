#pragma once
#include <cstddef>
#include <cstdint>

#include "imaging/KxPictureDecoder.h"

namespace morvane {

// Decodes any format stb_image knows to RGB; components is what the file
// itself holds (1 to 4). Pictures beyond the size bound are refused before
// their pixels are allocated.
bool StbDecodeRgb(const uint8_t *data, size_t length, KxRgbImage &out, int &components);

}  // namespace morvane
