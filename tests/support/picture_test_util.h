// A picture for the printer tests' picture commands, encoded as a PNG by
// stb_image_write (the programs that use it link morvane_test_pictures).
#pragma once
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/KxRaster.h"
#include "imaging/KxRasterConvert.h"
#include "support/files.h"
#include "support/jbig_tools.h"

namespace receipt_test {

// A grey ramp with a dark frame, as a PNG.
inline std::vector<uint8_t> RampPng(int width, int height) {
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      grey[static_cast<size_t>(y) * width + x] =
          (x == 0 || y == 0 || x == width - 1 || y == height - 1)
              ? 0
              : static_cast<uint8_t>(x * 255 / width);
  std::vector<uint8_t> png;
  stbi_write_png_to_func(
      [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<uint8_t> *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
      },
      &png, width, height, 1, grey.data(), width);
  return png;
}

// Sizes asked of RampPng(40, 30), with a binarisation method each, and the
// size the target size rule makes of them.
struct RampSize {
  int width, height, method;
  int expectedWidth, expectedHeight;
};
inline const std::vector<RampSize> &RampSizes() {
  static const std::vector<RampSize> sizes = {
      /* 0 */ {0, 0, 0, 40, 30},  // the picture's own size
      /* 1 */ {20, 0, 1, 20, 15},
      /* 2 */ {0, 60, 2, 80, 60},
      /* 3 */ {17, 5, 0, 17, 5},  // stretched
  };
  return sizes;
}

// RampPng(40, 30) as data and as a file of a scratch folder.
class RampPicture {
 public:
  RampPicture() : png_(RampPng(40, 30)) {
    morvane::testing_support::WriteFileBytes(dir_.File("ramp.png"), png_);
  }
  const uint8_t *Data() const { return png_.data(); }
  int Length() const { return static_cast<int>(png_.size()); }
  std::string Path() const { return dir_.File("ramp.png"); }
  // The raster the conversions make of it at width x height.
  morvane::KxRaster Raster(int width, int height, int method) const {
    morvane::KxRaster raster;
    EXPECT_TRUE(morvane::RasterFromData(png_.data(), png_.size(), width, height, method, raster));
    return raster;
  }

 private:
  morvane::testing_support::ScratchDir dir_;
  std::vector<uint8_t> png_;
};

}  // namespace receipt_test
