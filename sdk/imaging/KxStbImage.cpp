// The one place stb_image's implementation is compiled.
#include "imaging/KxStbImage.h"

#include <climits>
#include <cstring>

#include "imaging/KxRaster.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 20000
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == morvane::kMaxPictureSide, "one size bound");

namespace morvane {

bool StbDecodeRgb(const uint8_t *data, size_t length, KxRgbImage &out, int &components) {
  if (data == nullptr || length == 0 || length > INT_MAX) return false;
  int width = 0;
  int height = 0;
  stbi_uc *pixels =
      stbi_load_from_memory(data, static_cast<int>(length), &width, &height, &components, 3);
  if (pixels == nullptr) return false;
  const bool ok = PictureSizeAllowed(width, height);
  if (ok) {
    out.width = width;
    out.height = height;
    out.rgb.assign(pixels, pixels + static_cast<size_t>(width) * height * 3);
  }
  stbi_image_free(pixels);
  return ok;
}

}  // namespace morvane
