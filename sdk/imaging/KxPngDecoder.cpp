#include "imaging/KxPngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/KxRaster.h"

namespace morvane {

namespace {

constexpr size_t kSignatureSize = 8;

struct MemoryReader {
  const uint8_t *data;
  size_t length;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto *reader = static_cast<MemoryReader *>(png_get_io_ptr(png));
  if (count > reader->length - reader->offset) png_error(png, "truncated");
  std::memcpy(out, reader->data + reader->offset, count);
  reader->offset += count;
}

// libpng reports through longjmp: the two steps that may fail run in
// functions whose locals need no destruction.
void Quiet(png_structp, png_const_charp) {}
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool ReadHeader(png_structp png, png_infop info, png_uint_32 *width, png_uint_32 *height,
                int *channels) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *channels = png_get_channels(png, info);
  const int color = png_get_color_type(png, info);
  // stb_image counts a palette picture as RGB, or RGBA with transparency.
  if (color == PNG_COLOR_TYPE_PALETTE) *channels = 3;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) ++*channels;
  // Palettes, grey below 8 bits and transparency entries to 8-bit
  // samples with alpha; alpha is kept, to be laid over white.
  png_set_expand(png);
  png_set_strip_16(png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int out = png_get_channels(png, info);
  return (out == 3 || out == 4) && png_get_bit_depth(png, info) == 8;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

}  // namespace

bool PngDecodeRgb(const uint8_t *data, size_t length, KxRgbImage &out, int &components) {
  if (data == nullptr || length < kSignatureSize || png_sig_cmp(data, 0, kSignatureSize) != 0)
    return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{data, length, 0};
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_uint_32 width = 0, height = 0;
  int channels = 0;
  bool ok = info != nullptr && ReadHeader(png, info, &width, &height, &channels) &&
            PictureSizeAllowed(width, height);
  if (ok) {
    // With alpha the rows are read 4 bytes a pixel and laid over white in
    // place, at the front of the same buffer.
    const size_t rowBytes = png_get_rowbytes(png, info);
    const size_t pixels = static_cast<size_t>(width) * height;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.rgb.data() + y * rowBytes;
    ok = ReadRows(png, rows.data());
    if (ok && rowBytes != size_t{width} * 3) {
      CompositeOverWhite(out.rgb.data(), pixels);
      out.rgb.resize(pixels * 3);
    }
    components = channels;
  }
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  if (!ok) out = KxRgbImage();
  return ok;
}

}  // namespace morvane
