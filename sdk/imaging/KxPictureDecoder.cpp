/*
 * Picture bytes are decoded to top-down RGB by trying a built-in reader for uncompressed 1, 4, 8
 * and 24-bit BMP files, then libpng, then stb_image. Probing follows the same order, and for BMP
 * files it stops after the headers. A BMP that fails the size or row-length checks stops the whole
 * decode, so no later decoder can accept a truncated file. Reading a file applies a byte bound,
 * and the target-size helper works out the missing side of a requested size from the picture's
 * aspect ratio.
 */
#include "imaging/KxPictureDecoder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/KxBinarise.h"
#include "imaging/KxPngDecoder.h"
#include "imaging/KxRaster.h"
#include "imaging/KxStbImage.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

// The pixel data offset is read from byte 10 of this 14-byte file header.
constexpr size_t kFileHeaderBytes = 14;
// Size, width, height, planes, bits per pixel, compression.
constexpr size_t kInfoFieldsBytes = 20;
// The OS/2 header: size, 16-bit width, height, planes, bits per pixel.
constexpr uint32_t kCoreHeaderBytes = 12;
// Uncompressed rows, and rows whose colours are picked out by bit masks.
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;
// A 24-bit BMP of the largest allowed picture, with room for its headers.
constexpr int64_t kMaxPictureFileBytes = kMaxPictureSide * kMaxPictureSide * 4;

uint32_t Le32(const uint8_t *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

enum class BmpResult { kDecoded, kNotMine, kBroken };

// kNotMine leaves the data to stb_image (other formats, OS/2 headers,
// 16/32-bit and compressed BMPs); kBroken ends the decoding, as nothing
// else may accept it. Every BMP whose rows have a fixed length, of any
// depth, is checked here for all its rows: stb_image would fill missing
// ones with zeros.
// Without withPixels only the size is filled in.
BmpResult ReadBmp(const uint8_t *data, size_t length, KxRgbImage &out, int &bits, bool withPixels) {
  if (length < kFileHeaderBytes + kInfoFieldsBytes || data[0] != 'B' || data[1] != 'M')
    return BmpResult::kNotMine;
  const uint32_t pixelOffset = Le32(data + 10);
  const uint8_t *info = data + kFileHeaderBytes;
  const uint32_t headerSize = Le32(info);
  const bool core = headerSize == kCoreHeaderBytes;
  // The OS/2 header stores unsigned 16-bit sides, while the Windows header stores signed 32-bit
  // ones, where a negative height means the rows are stored top-down.
  const int64_t width = core ? Le16(info + 4) : static_cast<int32_t>(Le32(info + 4));
  const int64_t storedHeight = core ? Le16(info + 6) : static_cast<int32_t>(Le32(info + 8));
  bits = Le16(info + (core ? 10 : 14));
  const uint32_t compression = core ? kUncompressed : Le32(info + 16);
  // Run-length and embedded JPEG or PNG rows: no reader here takes them.
  if (width <= 0 || storedHeight == 0 ||
      (compression != kUncompressed && compression != kBitFields && compression != kAlphaBitFields))
    return BmpResult::kNotMine;
  const int64_t height = storedHeight < 0 ? -storedHeight : storedHeight;
  if (!PictureSizeAllowed(width, height)) return BmpResult::kBroken;
  // Each stored row is padded to a multiple of 4 bytes; for example, 10 pixels at 24 bits gives
  // (240 + 31) / 32 * 4 = 32 bytes.
  const int64_t rowBytes = (width * bits + 31) / 32 * 4;
  // This length check comes before the depth and header test that returns kNotMine, so 16 and
  // 32-bit BMPs are also refused here when they are short.
  if (static_cast<int64_t>(pixelOffset) + rowBytes * height > static_cast<int64_t>(length)) {
    RecordReason("picture: BMP pixel data ends before its last row (%zu bytes, its header needs %lld)",
                 length, static_cast<long long>(pixelOffset + rowBytes * height));
    return BmpResult::kBroken;
  }
  if (core || compression != kUncompressed || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
    return BmpResult::kNotMine;

  const uint8_t *palette = nullptr;
  if (bits <= 8) {
    const int64_t paletteStart = static_cast<int64_t>(kFileHeaderBytes) + headerSize;
    // The palette has 2^bits entries of 4 bytes each, so 8-bit pictures need 1024 bytes after the
    // info header. Every index the loop below can form therefore stays inside the palette.
    if (paletteStart + (int64_t{4} << bits) > static_cast<int64_t>(length)) {
      RecordReason("picture: BMP palette ends after the file's %zu bytes", length);
      return BmpResult::kBroken;
    }
    palette = data + paletteStart;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  if (!withPixels) return BmpResult::kDecoded;
  out.rgb.assign(static_cast<size_t>(width * height * 3), 0);
  for (int64_t y = 0; y < height; ++y) {
    // A positive stored height means the rows are stored bottom-up, so output row 0 reads stored
    // row height - 1.
    const int64_t stored = storedHeight > 0 ? height - 1 - y : y;
    const uint8_t *row = data + pixelOffset + stored * rowBytes;
    uint8_t *dst = out.rgb.data() + y * width * 3;
    for (int64_t x = 0; x < width; ++x, dst += 3) {
      const uint8_t *bgr;
      switch (bits) {
        // In 1-bit rows the most significant bit is the leftmost pixel, and in 4-bit rows the high
        // nibble is.
        case 1: bgr = palette + 4 * ((row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: bgr = palette + 4 * ((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F); break;
        case 8: bgr = palette + 4 * row[x]; break;
        default: bgr = row + 3 * x; break;
      }
      // Palette entries and 24-bit pixels are stored as B, G, R, so the bytes are swapped into R,
      // G, B order.
      dst[0] = bgr[2];
      dst[1] = bgr[1];
      dst[2] = bgr[0];
    }
  }
  return BmpResult::kDecoded;
}

}  // namespace

// The conversion works in place because pixel i is written at 3i while it is read from 4i. Since
// 3i + 3 ≤ 4(i + 1), no write reaches a pixel that has not been read yet.
void CompositeOverWhite(uint8_t *rgba, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *from = rgba + 4 * i;
    const uint8_t a = from[3];
    uint8_t *to = rgba + 3 * i;
    to[0] = OverWhite(from[0], a);
    to[1] = OverWhite(from[1], a);
    to[2] = OverWhite(from[2], a);
  }
}

bool DecodePicture(const uint8_t *data, size_t length, KxRgbImage &out) {
  int bits = 0;
  switch (ReadBmp(data, length, out, bits, true)) {
    case BmpResult::kDecoded: return true;
    case BmpResult::kBroken: return false;  // ReadBmp said why
    case BmpResult::kNotMine: break;
  }
  int components = 0;
  // The count taken here lets the function tell whether a decoder recorded its own reason for
  // failing.
  const uint64_t reasonsBefore = ReasonCount();
  if (PngDecodeRgb(data, length, out, components) || StbDecodeRgb(data, length, out, components))
    return true;
  // A decoder that knew the format has said why; say something otherwise.
  if (ReasonCount() == reasonsBefore)
    RecordReason("picture: %zu bytes that no decoder reads (BMP, PNG, JPEG, GIF...)", length);
  return false;
}

bool ProbePicture(const uint8_t *data, size_t length, KxPictureInfo &info) {
  int bits = 0;
  KxRgbImage image;
  switch (ReadBmp(data, length, image, bits, false)) {
    case BmpResult::kDecoded: info = {image.width, image.height, bits}; return true;
    case BmpResult::kBroken: return false;
    case BmpResult::kNotMine: break;
  }
  int components = 0;
  if (!PngDecodeRgb(data, length, image, components) &&
      !StbDecodeRgb(data, length, image, components))
    return false;
  // components is the channel count the decoder reported, so a PNG palette picture with
  // transparency reports 4 channels, or 32 bits.
  info = {image.width, image.height, 8 * components};
  return true;
}

bool ProbePictureFile(const char *path, KxPictureInfo &info) {
  std::vector<uint8_t> data;
  return ReadPictureFile(path, data) && ProbePicture(data.data(), data.size(), info);
}

bool ReadPictureFile(const char *path, std::vector<uint8_t> &out) {
  if (path == nullptr) return Refuse("picture file path is NULL");
  FILE *file = std::fopen(path, "rb");
  if (file == nullptr) return Refuse("picture file \"%s\": %s", path, std::strerror(errno));
  bool ok = false;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    // An empty file, one whose size ftell cannot give, and one over the bound all leave ok false.
    if (size > 0 && size <= kMaxPictureFileBytes && std::fseek(file, 0, SEEK_SET) == 0) {
      out.resize(static_cast<size_t>(size));
      ok = std::fread(out.data(), 1, out.size(), file) == out.size();
    }
  }
  std::fclose(file);
  return ok || Refuse("picture file \"%s\": empty, unreadable or over %lld bytes", path,
                      static_cast<long long>(kMaxPictureFileBytes));
}

bool TargetPictureSize(int pictureWidth, int pictureHeight, int requestedWidth, int requestedHeight,
                       int &width, int &height) {
  // The sides are widened before they are multiplied, so the products below cannot overflow.
  const uint64_t W = static_cast<uint32_t>(pictureWidth);
  const uint64_t H = static_cast<uint32_t>(pictureHeight);
  int64_t w = requestedWidth;
  int64_t h = requestedHeight;
  if (W != 0 && H != 0) {
    if (w > 0 && h <= 0) {
      // For example, a 400 x 300 picture with a requested width of 200 gives a height of 300 * 200
      // / 400 = 150. A result that truncates to 0 is refused by the check below.
      h = static_cast<int64_t>(H * static_cast<uint64_t>(w) / W);
    } else if (w <= 0 && h > 0) {
      w = static_cast<int64_t>(W * static_cast<uint64_t>(h) / H);
    } else if (w <= 0 && h <= 0) {
      w = static_cast<int64_t>(W);
      h = static_cast<int64_t>(H);
    }
  }
  // When the picture has a zero side, or when both requested sides are positive, the requested
  // sides are used unchanged, and any side of 0 or less fails here.
  if (!PictureSizeAllowed(w, h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace morvane
