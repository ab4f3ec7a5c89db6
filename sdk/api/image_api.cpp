// MV_Image_: JBIG compression of raw pixels and decoding of JBIG data.
#include <cstring>

#include "api/export_frame.h"
#include "imaging/KxJbig.h"
#include "imaging/KxRasterConvert.h"
#include "morvane.h"

namespace {

using namespace morvane;

// Converts the pixels to a raster and then encodes that raster's rows as JBIG. When the conversion
// fails, false comes back and out is left untouched.
bool CompressToJbig(const unsigned char *pixels, int length, int width, int height, int stride,
                    int format, int method, std::vector<uint8_t> &out) {
  KxRaster raster;
  if (!RasterFromPixels(pixels, length, width, height, stride, format, method, raster))
    return false;
  // out is replaced, not appended to, so a reused vector holds only this image.
  out = EncodeJbig(raster.bytes.data(), raster.bytesPerRow, width, height);
  return true;
}

void Report(int *to, int value) {
  if (to != nullptr) *to = value;
}

bool Decode(const unsigned char *data, int length, KxJbigImage &image) {
  // Null data and a zero or negative length are refused before any decoding. For example, length 0
  // at NULL records "JBIG data: 0 bytes at NULL".
  if (data == nullptr || length <= 0) {
    RecordReason("JBIG data: %d bytes%s", length, data == nullptr ? " at NULL" : "");
    return false;
  }
  return DecodeJbig(data, static_cast<size_t>(length), image);
}

}  // namespace

// The whole image is compressed just to learn its size, and the bytes are then discarded. The
// Bytes export compresses again, so the two calls must get the same input to agree.
extern "C" MV_API int MV_Image_GetCompressToJBIGDataLength(const unsigned char *pixels, int length,
                                                           int width, int height, int stride,
                                                           int format, int method) {
  return Guarded(0, [&] {
    std::vector<uint8_t> jbig;
    if (!CompressToJbig(pixels, length, width, height, stride, format, method, jbig)) return 0;
    return static_cast<int>(jbig.size());
  });
}

extern "C" MV_API int MV_Image_GetCompressToJBIGDataBytes(const unsigned char *pixels, int length,
                                                          int width, int height, int stride,
                                                          int format, int method,
                                                          unsigned char *buffer, int capacity) {
  return Guarded(0, [&] {
    if (buffer == nullptr) {
      RecordReason("output buffer is NULL");
      return 0;
    }
    std::vector<uint8_t> jbig;
    if (!CompressToJbig(pixels, length, width, height, stride, format, method, jbig)) return 0;
    // A negative capacity counts as 0. Without that, the cast to size_t would wrap it to a huge
    // value and let any result pass the check.
    if (jbig.size() > static_cast<size_t>(capacity < 0 ? 0 : capacity)) {
      RecordReason("output buffer: %zu bytes needed, capacity %d", jbig.size(), capacity);
      return 0;
    }
    // The copy happens only after the size check, so a too-small buffer is never written.
    std::memcpy(buffer, jbig.data(), jbig.size());
    return static_cast<int>(jbig.size());
  });
}

extern "C" MV_API int MV_Image_DecodeImageSizeFromJBIGData(const unsigned char *data, int length,
                                                           int *width, int *height) {
  // Succeeded returns 1 or 0. A false result with no reason of its own still gets "refused".
  return Succeeded([&] {
    KxJbigImage image;
    const bool ok = Decode(data, length, image);
    // Width and height are reported whether or not decoding succeeded, taking whatever the image
    // holds at that point.
    Report(width, image.width);
    Report(height, image.height);
    return ok;
  });
}

extern "C" MV_API int MV_Image_DecodeRGBAImageFromJBIGData(const unsigned char *data, int length,
                                                           unsigned int white, unsigned int black,
                                                           unsigned int *rgba, int *width,
                                                           int *height) {
  return Succeeded([&] {
    // A null rgba only records its reason here. The && below then skips decoding, but width and
    // height are still reported.
    if (rgba == nullptr) RecordReason("output pixels are NULL");
    KxJbigImage image;
    const bool ok = rgba != nullptr && Decode(data, length, image);
    Report(width, image.width);
    Report(height, image.height);
    if (!ok) return false;
    // Each pixel is one bit, most significant first, and each row starts bytesPerRow bytes after
    // the last. For example, x = 10 reads bit 5 of row[1]. A set bit gives black, a clear bit
    // white, and rgba must hold width times height entries.
    for (int y = 0; y < image.height; ++y) {
      const uint8_t *row = image.rows.data() + static_cast<size_t>(y) * image.bytesPerRow;
      for (int x = 0; x < image.width; ++x)
        *rgba++ = (row[x / 8] >> (7 - x % 8)) & 1 ? black : white;
    }
    return true;
  });
}
