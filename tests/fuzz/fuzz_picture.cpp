// Feeds arbitrary bytes as an encoded picture through the decoding path
// (built-in BMP reader, then stb_image), the size probe and a conversion to
// a small raster: any input must fail cleanly or give a picture of a size
// within the bound.
#include <cstdint>
#include <cstdlib>

#include "imaging/KxPictureDecoder.h"
#include "imaging/KxRaster.h"
#include "imaging/KxRasterConvert.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  KxPictureInfo info;
  const bool probed = ProbePicture(data, size, info);
  if (probed && !PictureSizeAllowed(info.width, info.height)) std::abort();
  KxRgbImage image;
  const bool decoded = DecodePicture(data, size, image);
  if (decoded != probed) std::abort();
  if (decoded && image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3)
    std::abort();
  KxRaster raster;
  if (RasterFromData(data, size, 24, 16, size % 3, raster) != decoded) std::abort();
  return 0;
}
