// Feeds arbitrary bytes as an encoded picture through the decoding path
// (built-in BMP reader, libpng, then stb_image) and a conversion of what it
// gives to a small raster: any input must fail cleanly or give a picture
// of a size within the bound. The size probe must agree with the decoding;
// as it decodes the whole picture again, it and the conversion run on
// small pictures only, which keeps each input to about one decoding.
//
// A few bytes can name a picture of 20000 x 20000 dots that the decoders
// then fill (a TGA run, a PNG of zeros): within the bound, correct, and
// seconds of work each. Pictures whose header names more than a million
// dots are left out, their size read by stb_image's header reader, which
// this file compiles for itself (the SDK's copy is private to it). Its
// JPEG and PNM headers are not read: stb_image's own faults there, which
// the SDK checks for before decoding, lie in the header readers. A PNM
// carries all its dots (the SDK refuses one that does not); a JPEG
// naming many is left to the time limit.
#include <cstdint>
#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#if defined(__GNUC__) && !defined(__clang__)
// Only the header readers are called here: GCC then sees paths of the PNG
// reader it cannot follow.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "imaging/KxPictureDecoder.h"
#include "imaging/KxRaster.h"
#include "imaging/KxRasterConvert.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int width = 0, height = 0, components = 0;
  const bool jpegOrPnm = size > 0 && (data[0] == 0xFF || data[0] == 'P');
  if (!jpegOrPnm && size <= 1 << 30 &&
      stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components) != 0 &&
      int64_t{width} * height > 1000 * 1000)
    return 0;
  KxRgbImage image;
  const bool decoded = DecodePicture(data, size, image);
  if (decoded && (!PictureSizeAllowed(image.width, image.height) ||
                  image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3))
    std::abort();
  const bool small = int64_t{image.width} * image.height <= 256 * 256;
  if (!decoded || small) {
    KxPictureInfo info;
    const bool probed = ProbePicture(data, size, info);
    if (probed != decoded) std::abort();
    if (probed && (info.width != image.width || info.height != image.height)) std::abort();
  }
  if (!decoded || !small) return 0;
  KxRaster raster;
  if (!RasterFromPixels(image.rgb.data(), static_cast<int64_t>(image.rgb.size()), image.width,
                        image.height, image.width * 3, kRgb, static_cast<int>(size % 3), raster))
    std::abort();
  return 0;
}
