/*
 * Turns pictures into packed 1-bit rasters. Encoded data or files are decoded to RGB, resampled
 * when the target size differs, turned to grey in place and binarised. The target size is either
 * given directly or worked out from a requested size once decoding has given the picture's own
 * size. Raw pixel buffers are checked against their length and stride, then handled by layout.
 * 1-bit rows are copied with padding cleared, grey goes straight to Binarise, and colour becomes
 * grey first, with alpha laid over white.
 */
#include "imaging/KxRasterConvert.h"

#include <utility>
#include <vector>

#include "imaging/KxBinarise.h"
#include "imaging/KxPictureDecoder.h"
#include "imaging/KxResample.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

// Where R, G, B and A (-1: none) sit in one pixel of a colour layout.
struct ColourLayout {
  int bytes, r, g, b, a;
};

const ColourLayout *ColourLayoutOf(int format) {
  // Indexed by format - kRgb, in enum order from kRgb to kBgra. For example, kArgb is 4 bytes with
  // alpha at 0 and R, G, B at 1 to 3.
  static constexpr ColourLayout kLayouts[] = {{3, 0, 1, 2, -1}, {3, 2, 1, 0, -1}, {4, 1, 2, 3, 0},
                                              {4, 0, 1, 2, 3},  {4, 3, 2, 1, 0},  {4, 2, 1, 0, 3}};
  return format >= kRgb && format <= kBgra ? &kLayouts[format - kRgb] : nullptr;
}

// Bytes one row takes in the caller's buffer: 1-bit rows are whole strides.
int64_t RowBytes(int format, int64_t width, int stride) {
  switch (format) {
    case kBitsMsbFirst:
    // 1-bit layouts count whole strides, so the length check covers every byte that is copied
    // later.
    case kBitsLsbFirst: return stride;
    case kGrey: return width;
    // Only colour layouts reach here, so the lookup is not null.
    default: return ColourLayoutOf(format)->bytes * width;
  }
}

uint8_t ReverseBits(uint8_t v) {
  // Swaps nibbles, then bit pairs, then single bits, so 0x03 becomes 0xC0.
  v = static_cast<uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = static_cast<uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
  return static_cast<uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

// Resamples when the size differs, then binarises. The grey values are
// written over the front of the RGB bytes (pixel i's grey lands at i, its
// colour starts at 3i), so no second picture is allocated.
KxRaster ConvertDecoded(KxRgbImage image, int width, int height, int method) {
  if (image.width != width || image.height != height) image = ResampleBicubic(image, width, height);
  uint8_t *grey = image.rgb.data();
  const size_t pixels = static_cast<size_t>(width) * height;
  // Ascending order is needed. Byte i lies in pixel i/3, which was already read, so each write
  // only covers colour that has been consumed. Running backwards would overwrite pixels before
  // they are read.
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t *p = grey + 3 * i;
    grey[i] = Luminance(p[0], p[1], p[2]);
  }
  // The grey rows are packed, so the stride is the width.
  return Binarise(grey, width, height, static_cast<size_t>(width), method);
}

bool ConversionWanted(int width, int height, int method) {
  return BinariseMethodKnown(method) && PictureSizeAllowed(width, height);
}

// The file's bytes are released once decoded, before the picture is worked on.
bool DecodeFile(const char *path, KxRgbImage &image) {
  std::vector<uint8_t> data;
  return ReadPictureFile(path, data) && DecodePicture(data.data(), data.size(), image);
}

bool ConvertAtRequestedSize(KxRgbImage image, int requestedWidth, int requestedHeight, int method,
                            KxRaster &out) {
  int width = 0, height = 0;
  // The size comes from the decoded picture, so it can only be checked after decoding.
  if (!TargetPictureSize(image.width, image.height, requestedWidth, requestedHeight, width, height))
    return false;
  out = ConvertDecoded(std::move(image), width, height, method);
  return true;
}

}  // namespace

bool RasterFromData(const uint8_t *data, size_t length, int width, int height, int method,
                    KxRaster &out) {
  KxRgbImage image;
  // The size and method are checked before decoding, so a bad request costs no decode. Null data
  // is refused before DecodePicture sees it.
  if (data == nullptr || !ConversionWanted(width, height, method) ||
      !DecodePicture(data, length, image))
    return data == nullptr ? Refuse("picture data is NULL") : false;
  out = ConvertDecoded(std::move(image), width, height, method);
  return true;
}

bool RasterFromFile(const char *path, int width, int height, int method, KxRaster &out) {
  KxRgbImage image;
  if (!ConversionWanted(width, height, method) || !DecodeFile(path, image)) return false;
  out = ConvertDecoded(std::move(image), width, height, method);
  return true;
}

bool RasterFromDataAtRequestedSize(const uint8_t *data, size_t length, int requestedWidth,
                                   int requestedHeight, int method, KxRaster &out) {
  KxRgbImage image;
  // Only the method is checked before decoding. The size is checked inside ConvertAtRequestedSize
  // once it is known.
  return (data != nullptr || Refuse("picture data is NULL")) && BinariseMethodKnown(method) &&
         DecodePicture(data, length, image) &&
         ConvertAtRequestedSize(std::move(image), requestedWidth, requestedHeight, method, out);
}

bool RasterFromFileAtRequestedSize(const char *path, int requestedWidth, int requestedHeight,
                                   int method, KxRaster &out) {
  KxRgbImage image;
  return BinariseMethodKnown(method) && DecodeFile(path, image) &&
         ConvertAtRequestedSize(std::move(image), requestedWidth, requestedHeight, method, out);
}

bool RasterFromPixels(const uint8_t *pixels, int64_t length, int width, int height, int stride,
                      int format, int method, KxRaster &out) {
  if (pixels == nullptr || format < kBitsMsbFirst || format > kBgra ||
      !ConversionWanted(width, height, method) || stride < 0)
    return pixels == nullptr || format < kBitsMsbFirst || format > kBgra || stride < 0
               ? Refuse("pixels: %s, layout %d, stride %d (layouts 1 to 9, stride 0 or more)",
                        pixels == nullptr ? "NULL" : "given", format, stride)
               : false;
  const int64_t rowBytes = RowBytes(format, width, stride);
  // ConversionWanted has made height at least 1, and the last row needs only its own bytes, not a
  // full stride. For kRgb at width 10, height 4 and stride 32, that is 32 * 3 + 30 = 126 bytes.
  if (length < int64_t{stride} * (height - 1) + rowBytes)
    return Refuse("pixels: %lld bytes given, %d rows need %lld", static_cast<long long>(length),
                  height, static_cast<long long>(int64_t{stride} * (height - 1) + rowBytes));

  if (format == kBitsMsbFirst || format == kBitsLsbFirst) {
    if (stride < PackedRowBytes(width))
      return Refuse("pixels: stride %d, %d dots need %d", stride, width, PackedRowBytes(width));
    // The whole stride of each row is kept, so the raster's bytesPerRow is the caller's stride and
    // ClearPadBits zeros the extra bytes.
    std::vector<uint8_t> rows(pixels, pixels + static_cast<size_t>(stride) * height);
    if (format == kBitsLsbFirst)
      for (uint8_t &b : rows) b = ReverseBits(b);
    out.bytes = ClearPadBits(rows.data(), stride, width, height);
    out.bytesPerRow = stride;
    out.width = width;
    out.height = height;
    return true;
  }
  if (format == kGrey) {
    // Grey pixels are binarised in place, read with the caller's stride and never copied.
    out = Binarise(pixels, width, height, static_cast<size_t>(stride), method);
    return true;
  }
  const ColourLayout &layout = *ColourLayoutOf(format);
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t *p = pixels + static_cast<int64_t>(y) * stride;
    uint8_t *g = grey.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x, p += layout.bytes)
      g[x] = layout.a < 0 ? Luminance(p[layout.r], p[layout.g], p[layout.b])
                          : LuminanceOverWhite(p[layout.r], p[layout.g], p[layout.b], p[layout.a]);
  }
  out = Binarise(grey.data(), width, height, static_cast<size_t>(width), method);
  return true;
}

}  // namespace morvane
