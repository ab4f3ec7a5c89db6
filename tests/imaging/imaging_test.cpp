// Pictures and raw pixels to packed rasters, the line encoders and the
// MV_Image_ exports. JBIG-KIT's own command-line tools judge our JBIG data;
// every picture is made here, in memory or in a scratch folder.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <png.h>
#include "imaging/KxBinarise.h"
#include "imaging/KxJbig.h"
#include "imaging/KxPictureDecoder.h"
#include "imaging/KxPngDecoder.h"
#include "imaging/KxRasterConvert.h"
#include "imaging/KxResample.h"
#include "imaging/KxRunLength.h"
#include "imaging/KxStbImage.h"
#include "morvane.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/jbig_tools.h"

using namespace morvane;

namespace {

using morvane::testing_support::Bytes;
using morvane::testing_support::Pattern;
using morvane::testing_support::ScratchDir;
using morvane::testing_support::ToolDecode;
using morvane::testing_support::ToolEncode;
using morvane::testing_support::WriteFileBytes;

// ---- pictures made by the tests -------------------------------------------

void Put32(Bytes &b, uint32_t v) {
  // Writes the value low byte first, as BMP headers store numbers; 54 becomes 36 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The same little-endian order for a 2-byte field.
void Put16(Bytes &b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// An RGB picture whose colours come from a small palette, so that every
// BMP depth can hold it exactly.
struct Picture {
  // rgb holds width * height * 3 bytes, red, green, blue per pixel, top row first and with no row
  // padding.
  int width, height;
  Bytes rgb;
};

// These colours are shared by the BMP palettes (stored there as B, G, R), the GIF table, the
// palette PNG and the alpha pictures, so every maker and its expected pixels agree.
const uint8_t kPalette[16][3] = {{0, 0, 0},     {255, 255, 255}, {200, 10, 30},   {10, 200, 30},
                                 {30, 10, 200}, {90, 90, 90},    {250, 250, 0},   {0, 250, 250},
                                 {250, 0, 250}, {128, 128, 128}, {1, 2, 3},       {64, 32, 16},
                                 {16, 32, 64},  {100, 150, 200}, {200, 150, 100}, {17, 171, 34}};

// The result always lies in [0, colours), so it fits whatever palette the caller has. For example,
// x = 2, y = 1 and 16 colours give (14 + 3 + 2) % 16 = 3.
uint8_t PaletteIndex(int x, int y, int colours) {
  return static_cast<uint8_t>((x * 7 + y * 3 + x * y) % colours);
}

// Uses the same index rule as MakeBmp, so a correctly decoded BMP must equal this picture byte for
// byte.
Picture PalettePicture(int width, int height, int colours) {
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t *c = kPalette[PaletteIndex(x, y, colours)];
      p.rgb.insert(p.rgb.end(), c, c + 3);
    }
  return p;
}

// The BMP of PalettePicture: bits 1, 4 or 8 with a palette, or 24.
Bytes MakeBmp(int width, int height, int bits, bool topDown) {
  // Indices must fit the depth. 1 bit gives 2 colours, while 4, 8 and 24 bits all use 16. An 8-bit
  // file still carries 256 palette entries, and entries past 16 repeat the palette through i % 16.
  const int colours = bits == 24 ? 16 : std::min(16, 1 << bits);
  const int paletteEntries = bits == 24 ? 0 : 1 << bits;
  // Each row is padded to a multiple of 4 bytes. At width 13 this gives 4 bytes at 1 bit, 8 at 4
  // bits, 16 at 8 bits and 40 at 24 bits, which are the rowBytes figures CutShortPicturesFail
  // relies on.
  const int rowBytes = (width * bits + 31) / 32 * 4;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
  // palette entry.
  const uint32_t offset = 14 + 40 + 4 * paletteEntries;
  Bytes b = {'B', 'M'};
  // The file-size field, then a reserved zero and the pixel-data offset.
  Put32(b, offset + rowBytes * height);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  // A negative height marks rows stored top row first. The cast keeps the two's complement bits.
  Put32(b, static_cast<uint32_t>(topDown ? -height : height));
  Put16(b, 1);
  Put16(b, static_cast<uint16_t>(bits));
  // Compression, image size, both resolutions and both colour counts are all zero. Compression 0
  // means uncompressed rows; the field sits at byte 30, which CutShortPicturesFail later sets to
  // 1.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int i = 0; i < paletteEntries; ++i) {
    const uint8_t *c = kPalette[i % 16];
    // Each palette entry is blue, green, red, then a reserved zero.
    b.insert(b.end(), {c[2], c[1], c[0], 0});
  }
  for (int r = 0; r < height; ++r) {
    // A bottom-up file stores the last picture row first, so file row r holds picture row height -
    // 1 - r.
    const int y = topDown ? r : height - 1 - r;
    Bytes row(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      const uint8_t i = PaletteIndex(x, y, colours);
      switch (bits) {
        // In 1-bit rows the leftmost pixel is the most significant bit. In 4-bit rows the left
        // pixel of each pair takes the high nibble.
        case 1: row[x / 8] |= static_cast<uint8_t>(i << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<uint8_t>(i << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = i; break;
        // 24 bits: each pixel stores its colour directly, in blue, green, red order.
        default:
          row[3 * x] = kPalette[i][2];
          row[3 * x + 1] = kPalette[i][1];
          row[3 * x + 2] = kPalette[i][0];
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// The write callback for stb_image_write: each chunk it produces is appended to the Bytes passed
// as context.
void AppendBytes(void *context, void *data, int size) {
  auto *out = static_cast<Bytes *>(context);
  out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

Bytes MakePng(const Bytes &pixels, int width, int height, int components) {
  Bytes out;
  // The stride is width * components, with no row padding, matching how Picture and the RGBA
  // buffers are laid out.
  stbi_write_png_to_func(AppendBytes, &out, width, height, components, pixels.data(),
                         width * components);
  return out;
}

Bytes MakeJpeg(const Picture &p) {
  Bytes out;
  // Quality 95. JPEG is lossy, so the tests check JPEG output only for size and for decoding
  // success, never for exact pixels.
  stbi_write_jpg_to_func(AppendBytes, &out, p.width, p.height, 3, p.rgb.data(), 95);
  return out;
}

// A smooth photo-like grey picture, as RGB.
Picture GradientPicture(int width, int height) {
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // sin * cos stays within [-1, 1], so v stays within [0, 255]. At x = 0, v is 127.5 and
      // truncates to 127.
      const double v = 127.5 + 127.5 * std::sin(x * 0.07) * std::cos(y * 0.05);
      // The three channels differ and the third wraps every 256 steps, so Luminance has to weigh
      // each channel to produce the expected grey.
      p.rgb.insert(p.rgb.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
                                 static_cast<uint8_t>((x * 3 + y) & 0xFF)});
    }
  return p;
}

// Reduces RGB to grey with the library's own Luminance, which gives the grey the converters are
// expected to binarise.
Bytes Grey(const Picture &p) {
  Bytes g;
  for (size_t i = 0; i < p.rgb.size(); i += 3)
    g.push_back(Luminance(p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]));
  return g;
}

// Reads dot x of row y, most significant bit first. For x = 9 it reads byte 1 of the row, shifted
// right by 6.
bool Dot(const KxRaster &r, int x, int y) {
  return (r.bytes[static_cast<size_t>(y) * r.bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
}

// ---- straightforward references: whole double copies, per-pixel weights --

KxRgbImage ReferenceResample(const KxRgbImage &s, int tw, int th) {
  // The reference widens the whole picture to doubles and computes every output pixel on its own
  // from a 4 x 4 neighbourhood, so it can check the optimised resampler.
  std::vector<double> copy(s.rgb.begin(), s.rgb.end());
  // The kernel is 1 at distance 0, 0 at distances 1 and 2, and 0 beyond. It goes negative between
  // 1 and 2 (at 1.5 it is -0.125), so sums can fall outside 0..255.
  auto weight = [](double d) {
    return d <= 1 ? d * d * d - 2 * d * d + 1 : d <= 2 ? -d * d * d + 5 * d * d - 8 * d + 4 : 0;
  };
  // Source pixels per target pixel along each axis. For 40 resized to 25 this is 1.6.
  const double sx = static_cast<double>(s.width) / tw;
  const double sy = static_cast<double>(s.height) / th;
  KxRgbImage out{Bytes(static_cast<size_t>(tw) * th * 3), tw, th};
  for (int j = 0; j < th; ++j)
    for (int i = 0; i < tw; ++i) {
      // This maps the target pixel's centre, taken as i + 0.4999999, into source coordinates. At
      // equal sizes x falls just below i, so fx = i - 1, the taps run from i - 2 to i + 1, and the
      // tap at i gets a weight of almost 1.
      const double x = (i + 0.4999999) * sx - 0.5;
      const double y = (j + 0.4999999) * sy - 0.5;
      const int fx = static_cast<int>(std::floor(x));
      const int fy = static_cast<int>(std::floor(y));
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int row = fy - 1; row <= fy + 2; ++row)
          for (int col = fx - 1; col <= fx + 2; ++col) {
            // Taps outside the picture are clamped to the nearest edge pixel, so the border
            // repeats outward.
            const int cr = std::clamp(row, 0, s.height - 1);
            const int cc = std::clamp(col, 0, s.width - 1);
            sum += weight(std::fabs(y - row)) * weight(std::fabs(x - col)) *
                   copy[(static_cast<size_t>(cr) * s.width + cc) * 3 + c];
          }
        // Adding 0.5 and truncating rounds the sum. The clamp handles overshoot from the negative
        // lobes.
        out.rgb[(static_cast<size_t>(j) * tw + i) * 3 + c] =
            static_cast<uint8_t>(std::clamp(sum + 0.5, 0.0, 255.0));
      }
    }
  return out;
}

// Serpentine error diffusion over three rows. The shares add up to 44 (10 on the current row, 22
// on the next, 12 on the one after), so an interior pixel passes on all of its error.
Bytes ReferenceErrorDiffusion(const Bytes &grey, int w, int h) {
  std::vector<double> v(grey.begin(), grey.end());
  const int shares[3][5] = {{0, 0, 0, 6, 4}, {3, 5, 6, 5, 3}, {1, 3, 4, 3, 1}};
  Bytes black(grey.size(), 0);
  for (int y = 0; y < h; ++y) {
    // Even rows run left to right and odd rows right to left. Multiplying d by dir mirrors the
    // stencil, so the current-row shares always land ahead of the scan.
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int k = 0; k < w; ++k) {
      const int x = dir > 0 ? k : w - 1 - k;
      double &p = v[static_cast<size_t>(y) * w + x];
      // A black dot prints as 0 and a white dot as 255, so the error is the value minus what was
      // printed. For example, 200 prints white and carries -55.
      const double e = p < 128 ? p : p - 255;
      black[static_cast<size_t>(y) * w + x] = p < 128;
      for (int dy = 0; dy < 3; ++dy)
        for (int d = -2; d <= 2; ++d) {
          const int tx = x + dir * d;
          // Zero shares are skipped, which includes pixels already visited on the current row.
          // Shares that would fall outside the picture are dropped, so edge pixels spread less
          // than their full error.
          if (shares[dy][d + 2] != 0 && y + dy < h && tx >= 0 && tx < w)
            v[static_cast<size_t>(y + dy) * w + tx] += e / 44 * shares[dy][d + 2];
        }
    }
  }
  return black;
}

// A 1-bit picture with structure and pad bits clear.
Bytes BitRows(int width, int height, uint32_t seed) {
  // This is the packed row length. For width 100 it is 13, the stride the JBIG and export tests
  // pass for these rows.
  const int bpr = PackedRowBytes(width);
  Bytes rows = Pattern(static_cast<size_t>(bpr) * height, seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < bpr; ++x)
      if ((x / 4 + y / 6) % 3 == 0) rows[y * bpr + x] = 0;
  // Bits past the width in each row's last byte are cleared, so encoders and tools that ignore
  // them still round-trip equal bytes.
  return ClearPadBits(rows.data(), bpr, width, height);
}

// ---- pictures with alpha and cut-short pictures ---------------------------

// A picture with alpha: colours from the palette, alpha from 0 to 255
// across it, so that transparent, half and opaque pixels all occur.
struct RgbaPicture {
  // rgba holds four bytes per pixel, in red, green, blue, alpha order, top row first.
  int width, height;
  Bytes rgba;
};

RgbaPicture AlphaPicture(int width, int height) {
  RgbaPicture p{width, height, {}};
  // The cycle of 8 alphas shifts by 3 each row, so neighbouring rows differ. It includes the
  // extremes and the values one step from them.
  const uint8_t alphas[] = {0, 255, 128, 1, 77, 254, 200, 0};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t *c = kPalette[PaletteIndex(x, y, 16)];
      p.rgba.insert(p.rgba.end(), {c[0], c[1], c[2], alphas[(x + 3 * y) % 8]});
    }
  return p;
}

// What the picture prints as: each colour laid over white by its alpha,
// with t = 1 - A/255, truncate(C (1 - t) + 255 t + 0.5).
Bytes OverWhiteReference(const Bytes &rgba) {
  Bytes rgb;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // t is the share of white. Alpha 0 gives pure white and alpha 255 the colour itself. For
    // example, C = 200 and A = 128 give 100.39 + 127 + 0.5, which truncates to 227.
    const double t = 1 - rgba[i + 3] / 255.0;
    for (int c = 0; c < 3; ++c)
      rgb.push_back(static_cast<uint8_t>(rgba[i + c] * (1 - t) + 255 * t + 0.5));
  }
  return rgb;
}

// The grey and alpha of each pixel as grey + alpha, and as RGBA of that grey.
Bytes GreyAlpha(const RgbaPicture &p, Bytes *asRgba) {
  // asRgba is appended to, not cleared, so callers pass an empty buffer.
  Bytes ga;
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    // The grey comes from the library's Luminance, so the expected result is the same grey laid
    // over white.
    const uint8_t g = Luminance(p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]);
    ga.insert(ga.end(), {g, p.rgba[i + 3]});
    asRgba->insert(asRgba->end(), {g, g, g, p.rgba[i + 3]});
  }
  return ga;
}

// An 8-bit palette PNG whose transparency chunk gives each entry an alpha,
// written with libpng (stb_image_write has no palettes). The pixels index
// the 16 palette colours; entry i has alpha 17 i, entry 0 is transparent.
Bytes PalettePngWithTransparency(int width, int height, Bytes *asRgba) {
  Bytes out;
  // No error handlers are given to libpng. Output goes through the callback below into out.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp w, png_bytep data, png_size_t n) {
        auto *o = static_cast<Bytes *>(png_get_io_ptr(w));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  png_byte alpha[16];
  for (int i = 0; i < 16; ++i) {
    palette[i] = {kPalette[i][0], kPalette[i][1], kPalette[i][2]};
    // Alphas run 0, 17, 34, up to 255, so entry 0 is fully transparent and entry 15 fully opaque.
    alpha[i] = static_cast<png_byte>(17 * i);
  }
  png_set_PLTE(png, info, palette, 16);
  // The transparency chunk gives all 16 palette entries an alpha.
  png_set_tRNS(png, info, alpha, 16, nullptr);
  png_write_info(png, info);
  Bytes row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      row[x] = PaletteIndex(x, y, 16);
      const uint8_t *c = kPalette[row[x]];
      // The expected RGBA is built from the same index as each written row, so the file and the
      // reference always match.
      asRgba->insert(asRgba->end(), {c[0], c[1], c[2], alpha[row[x]]});
    }
    // Rows are written one at a time, as one 8-bit index byte per pixel.
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A BMP of 16 (5-5-5) or 32 (B, G, R, A) bits with the 40-byte header,
// bottom row first; for 32 bits the alpha bytes are the picture's.
Bytes MakeDeepBmp(const RgbaPicture &p, int bits) {
  // At width 13 this gives 28 bytes per row for 16 bits and 52 for 32 bits, the rowBytes figures
  // CutShortPicturesFail uses.
  const int rowBytes = (p.width * bits + 31) / 32 * 4;
  const uint32_t offset = 14 + 40;
  Bytes b = {'B', 'M'};
  Put32(b, offset + rowBytes * p.height);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(p.width));
  // A positive height means the rows are stored bottom row first, which the loop below follows.
  Put32(b, static_cast<uint32_t>(p.height));
  Put16(b, 1);
  Put16(b, static_cast<uint16_t>(bits));
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int y = p.height - 1; y >= 0; --y) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < p.width; ++x) {
      const uint8_t *c = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      if (bits == 32) {
        const uint8_t bgra[] = {c[2], c[1], c[0], c[3]};
        std::copy_n(bgra, 4, &row[4 * x]);
      } else {
        // Keeps the top 5 bits of each channel, with red at bit 10 and bit 15 left clear. Red 200
        // becomes 25 << 10.
        const uint16_t v = static_cast<uint16_t>((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3);
        // The 16-bit value is stored low byte first.
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// A GIF of the picture's first four palette colours: each code follows a
// clear code, so the code size stays 3 bits and no table is built.
Bytes MakeGif(int width, int height) {
  // The GIF89a signature, followed by the logical screen width and height.
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, static_cast<uint16_t>(width));
  Put16(b, static_cast<uint16_t>(height));
  // After the flags come a background index of 0 and an aspect ratio of 0.
  b.insert(b.end(), {0x81, 0, 0});  // global table of 4 colours
  for (int i = 0; i < 4; ++i) b.insert(b.end(), kPalette[i], kPalette[i] + 3);
  // An image descriptor at left 0, top 0, covering the whole screen.
  b.push_back(0x2C);
  for (uint16_t v :
       {uint16_t{0}, uint16_t{0}, static_cast<uint16_t>(width), static_cast<uint16_t>(height)})
    Put16(b, v);
  b.insert(b.end(), {0, 2});  // no local table; minimum code size 2
  Bytes codes;
  // The LZW bit stream is packed least significant bit first. bits holds the pending bits and
  // count says how many there are.
  uint32_t bits = 0;
  int count = 0;
  // With a minimum code size of 2, the clear code is 4, the end code is 5, and codes start 3 bits
  // wide. Every complete byte is moved into codes.
  auto put = [&](uint32_t code) {
    bits |= code << count;
    for (count += 3; count >= 8; count -= 8, bits >>= 8)
      codes.push_back(static_cast<uint8_t>(bits));
  };
  // Each pixel costs a clear code plus its palette index, 6 bits in all, so the decoder never adds
  // a table entry.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put(4), put(PaletteIndex(x, y, 4));
  put(5);  // end of information
  // A final partial byte keeps its leftover bits in the low positions.
  if (count > 0) codes.push_back(static_cast<uint8_t>(bits));
  // The data goes out as sub-blocks of at most 255 bytes, each preceded by its length.
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - at);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), codes.begin() + at, codes.begin() + at + n);
  }
  // A zero-length sub-block ends the image data, and 0x3B ends the file.
  b.insert(b.end(), {0, 0x3B});
  return b;
}

// An 8-bit RGB Photoshop file, its channels one after another, uncompressed.
Bytes MakePsd(const Picture &p) {
  // The signature, version 1, six reserved zero bytes, then a 2-byte channel count of 3.
  Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
  // Height comes before width, each as 4 bytes with the most significant byte first.
  for (uint32_t v : {static_cast<uint32_t>(p.height), static_cast<uint32_t>(p.width)})
    b.insert(b.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                       static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  b.insert(b.end(), {0, 8, 0, 3});                                // depth 8, RGB
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // three empty sections, raw
  for (int c = 0; c < 3; ++c)
    for (size_t i = c; i < p.rgb.size(); i += 3) b.push_back(p.rgb[i]);
  return b;
}

Bytes MakePpm(const Picture &p) {
  // A binary PPM header with a maximum value of 255, followed by the raw RGB bytes.
  const std::string header =
      "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  Bytes b(header.begin(), header.end());
  b.insert(b.end(), p.rgb.begin(), p.rgb.end());
  return b;
}

Bytes MakeTga(const Picture &p, bool runLength) {
  // stbi_write_tga_with_rle is a global in stb_image_write, so this setting also applies to every
  // later TGA write.
  stbi_write_tga_with_rle = runLength ? 1 : 0;
  Bytes out;
  stbi_write_tga_to_func(AppendBytes, &out, p.width, p.height, 3, p.rgb.data());
  return out;
}

Bytes MakeHdr(const Picture &p) {
  // HDR takes float samples, so bytes are scaled into 0..1.
  std::vector<float> f(p.rgb.begin(), p.rgb.end());
  for (float &v : f) v /= 255;
  Bytes out;
  stbi_write_hdr_to_func(AppendBytes, &out, p.width, p.height, 3, f.data());
  return out;
}

// ---- run-length rows --------------------------------------------------------

TEST(RunLengthTest, Rows) {
  // No two neighbours are equal, so there are no runs, and pairs would take 600 bytes against 300
  // raw.
  Bytes alternating(300);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2;
  Bytes triples;  // 86 runs of 3: 172 bytes of pairs for 258 bytes
  for (int i = 0; i < 86; ++i) triples.insert(triples.end(), 3, static_cast<uint8_t>(i));
  Bytes tooManyPairs;  // 128 runs of 3: pairs of 256 bytes do not fit the length byte
  for (int i = 0; i < 128; ++i) tooManyPairs.insert(tooManyPairs.end(), 3, static_cast<uint8_t>(i));
  Bytes triplesPairs = {172};
  for (int i = 0; i < 86; ++i)
    triplesPairs.insert(triplesPairs.end(), {static_cast<uint8_t>(i), 3});
  // As the cases show, a leading 0 means the raw bytes follow. Otherwise the leading byte is the
  // length of (value, count) pairs, used only when they are shorter than the row and fit in a
  // byte. Counts above 255 are split across pairs, as 600 becomes 255 + 255 + 90.
  struct {
    Bytes row, expected;
  } const cases[] = {
      /* 0 */ {Bytes(72, 0), {0x02, 0x00, 0x48}},
      /* 1 */ {{0x00, 0x01}, {0x00, 0x00, 0x01}},
      /* 2 */ {{0xAA, 0xAA, 0xAA, 0xAA, 0x55}, {0x04, 0xAA, 0x04, 0x55, 0x01}},
      /* 3 */ {{0xAA, 0xAA, 0x55}, {0x00, 0xAA, 0xAA, 0x55}},  // pairs 4 >= 3
      /* 4 */ {Bytes(255, 7), {0x02, 7, 255}},
      /* 5 */ {Bytes(600, 0), {0x06, 0, 255, 0, 255, 0, 90}},  // a long run split
      /* 6 */ {triples, triplesPairs},
      /* 7 */ {{}, {0x00}},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(EncodeRunLengthRow(cases[i].row.data(), cases[i].row.size()), cases[i].expected)
        << "case " << i;
  // Both rows fall back to a leading 0 followed by the raw bytes: the first because pairs are
  // longer, the second because 256 bytes of pairs cannot be named by one length byte.
  for (const Bytes *raw : {&alternating, &tooManyPairs}) {
    Bytes expected = {0};
    expected.insert(expected.end(), raw->begin(), raw->end());
    EXPECT_EQ(EncodeRunLengthRow(raw->data(), raw->size()), expected) << raw->size();
  }
}

// ---- target size, probe, decoding ------------------------------------------

TEST(TargetSizeTest, Rule) {
  // W and H are the picture's own size, w and h the requested one. ok, width and height give the
  // expected outcome.
  struct {
    int W, H, w, h;
    bool ok;
    int width, height;
  } const cases[] = {
      /* 0 */ {400, 300, 200, 0, true, 200, 150},
      /* 1 */ {400, 300, 0, 150, true, 200, 150},
      /* 2 */ {400, 300, -5, -1, true, 400, 300},
      /* 3 */ {400, 300, 10, 20, true, 10, 20},
      /* 4 */ {3, 7, 2, 0, true, 2, 4},      // 14 / 3 truncated
      /* 5 */ {1000, 1, 1, 0, false, 0, 0},  // height 0
      /* 6 */ {0, 5, 8, 9, true, 8, 9},      // no size of its own: as asked
      /* 7 */ {0, 5, 8, 0, false, 0, 0},
      /* 8 */ {400, 300, 20001, 10, false, 0, 0},
      /* 9 */ {1, 20000, 2, 0, false, 0, 0},  // 40000 rows
  };
  // A missing side follows the aspect ratio, truncated: 300 * 200 / 400 = 150, and 7 * 2 / 3 = 4.
  // Both sides missing keeps the picture's own size. Results of 0, or above the bound 20001
  // exceeds, are refused, as are one-sided requests on a picture with no width.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    int width = 0, height = 0;
    // Width and height are compared only when the rule succeeds, since a refusal leaves them
    // unchecked.
    ASSERT_EQ(TargetPictureSize(c.W, c.H, c.w, c.h, width, height), c.ok) << "case " << i;
    if (c.ok) {
      EXPECT_EQ((std::pair{width, height}), (std::pair{c.width, c.height})) << "case " << i;
    }
  }
}

TEST(PictureDecodeTest, BmpAllDepthsBothOrders) {
  // Widths 1, 13 and 33 produce partial bytes and row padding at every depth. The colour count
  // matches MakeBmp's choice, so the decode must be exact.
  for (int bits : {1, 4, 8, 24})
    for (bool topDown : {false, true})
      for (int width : {1, 13, 33}) {
        SCOPED_TRACE(testing::Message()
                     << bits << " bits, top down " << topDown << ", width " << width);
        const int height = 5;
        const Bytes bmp = MakeBmp(width, height, bits, topDown);
        KxRgbImage image;
        ASSERT_TRUE(DecodePicture(bmp.data(), bmp.size(), image));
        EXPECT_EQ(image.rgb,
                  PalettePicture(width, height, bits == 24 ? 16 : std::min(16, 1 << bits)).rgb);
        KxPictureInfo info;
        ASSERT_TRUE(ProbePicture(bmp.data(), bmp.size(), info));
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);
        // The probe reports the file's own depth, not the 24 bits of the decoded RGB.
        EXPECT_EQ(info.bitsPerPixel, bits);
      }
}

// Broken pictures fail in both the decoder and the probe; a truncated BMP
// is not handed on to stb_image, which would fill its missing rows.
// A PNM header and count pixel bytes of 0x80.
Bytes Pnm(const std::string &header, size_t count) {
  // Builds a PNM from its header followed by count bytes of 0x80, letting each case give exactly
  // as many pixel bytes as it needs.
  Bytes pnm(header.begin(), header.end());
  pnm.insert(pnm.end(), count, 0x80);
  return pnm;
}

TEST(PictureDecodeTest, BrokenPicturesFail) {
  // A 16-pixel, 24-bit row takes 48 bytes, which is why cutting 48 bytes removes exactly one row.
  const Bytes bmp = MakeBmp(16, 8, 24, false);
  Bytes zeroWidth = bmp;
  // Bytes 18 to 21 are the width field, right after the 14-byte file header and the 4-byte header
  // size.
  for (size_t at = 18; at < 22; ++at) zeroWidth.at(at) = 0;
  Bytes hugeHeight = bmp;
  hugeHeight[22] = 0x21, hugeHeight[23] = 0x4E, hugeHeight[24] = 0, hugeHeight[25] = 0;  // 20001
  Bytes shortPalette = MakeBmp(4, 2, 8, false);
  // An 8-bit file needs 256 palette entries, 1024 bytes, but keeps only 100 bytes past the
  // headers.
  shortPalette.resize(14 + 40 + 100);
  const Bytes png = MakePng(PalettePicture(5, 5, 16).rgb, 5, 5, 3);
  // A Huffman table naming 300 symbols, where 256 is the most there are.
  Bytes jpegTable = {0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x3F, 0x00, 255, 45};
  // The table body is zero-filled, then the file closes with the end-of-image marker.
  jpegTable.resize(jpegTable.size() + 14 + 300, 0);
  jpegTable.insert(jpegTable.end(), {0xFF, 0xD9});
  struct {
    const char *what;
    Bytes data;
  } const cases[] = {
      {"truncated by one byte", Bytes(bmp.begin(), bmp.end() - 1)},
      {"truncated by one row", Bytes(bmp.begin(), bmp.end() - 48)},
      {"zero width", zeroWidth},
      {"height beyond the bound", hugeHeight},
      {"palette cut short", shortPalette},
      {"headers only", Bytes(bmp.begin(), bmp.begin() + 54)},
      {"truncated PNG", Bytes(png.begin(), png.end() - 20)},
      {"JPEG with an oversized Huffman table", jpegTable},
      {"the same after fill bytes",
       [&] {
         // The same stream with two extra 0xFF bytes in front.
         Bytes filled = {0xFF, 0xFF};
         filled.insert(filled.end(), jpegTable.begin(), jpegTable.end());
         return filled;
       }()},
      {"PGM cut short", Pnm("P5\n4 3\n255\n", 11)},
      {"16-bit PPM cut short", Pnm("P6 1 1 65535 ", 5)},
      {"PPM width beyond an int", Pnm("P6\n99999999999999999999 1\n255\n", 3)},
      {"noise", Pattern(300)},
      {"empty", {}},
  };
  // Every broken input must fail in the decoder, in the probe, and in the data-to-raster path.
  for (const auto &c : cases) {
    KxRgbImage image;
    KxPictureInfo info;
    EXPECT_FALSE(DecodePicture(c.data.data(), c.data.size(), image)) << c.what;
    EXPECT_FALSE(ProbePicture(c.data.data(), c.data.size(), info)) << c.what;
    KxRaster raster;
    EXPECT_FALSE(RasterFromData(c.data.data(), c.data.size(), 8, 8, 1, raster)) << c.what;
  }
}

// 16-bit PNM samples, most significant byte first, scaled by the maximum
// value (stb_image takes them in the machine's byte order).
TEST(PictureDecodeTest, SixteenBitPnm) {
  // Samples are scaled by the header's maximum value. 500 of 1000 gives 127, as does 150 of 300,
  // and 0xFFFF above a maximum of 300 gives 255.
  struct {
    const char *header;
    Bytes samples;
    Bytes rgb;
  } const cases[] = {
      {"P5\n3 1\n65535\n",
       {0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF},
       {0, 0, 0, 128, 128, 128, 255, 255, 255}},
      {"P6 1 1 1000 ", {0x01, 0xF4, 0x03, 0xE8, 0x00, 0x00}, {127, 255, 0}},
      {"P5 2 1 300\n", {0xFF, 0xFF, 0x00, 0x96}, {255, 255, 255, 127, 127, 127}},
  };
  for (const auto &c : cases) {
    Bytes pnm = Pnm(c.header, 0);
    pnm.insert(pnm.end(), c.samples.begin(), c.samples.end());
    KxRgbImage image;
    ASSERT_TRUE(DecodePicture(pnm.data(), pnm.size(), image)) << c.header;
    EXPECT_EQ(image.rgb, c.rgb) << c.header;
    // The buffer must hold exactly three bytes per decoded pixel, whatever the source depth.
    EXPECT_EQ(image.rgb.size(), static_cast<size_t>(image.width) * image.height * 3) << c.header;
  }
}

TEST(PictureDecodeTest, PngAndJpegThroughStbImage) {
  const Picture p = PalettePicture(21, 9, 16);
  Bytes rgba;
  // The same colours with alpha 200 on every pixel.
  for (size_t i = 0; i < p.rgb.size(); i += 3)
    rgba.insert(rgba.end(), {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2], 200});
  struct {
    const char *what;
    Bytes data;
    int bits;
    // Only the RGB PNG can be checked exactly. The RGBA one is blended over white and the JPEG is
    // lossy.
    bool exact;
  } const cases[] = {
      {"RGB PNG", MakePng(p.rgb, p.width, p.height, 3), 24, true},
      {"RGBA PNG", MakePng(rgba, p.width, p.height, 4), 32, false},  // laid over white
      {"JPEG", MakeJpeg(p), 24, false},
  };
  for (const auto &c : cases) {
    KxPictureInfo info;
    ASSERT_TRUE(ProbePicture(c.data.data(), c.data.size(), info)) << c.what;
    EXPECT_EQ(info.width, 21);
    EXPECT_EQ(info.height, 9);
    // The probe reports 24 bits for the RGB sources and 32 for the RGBA one.
    EXPECT_EQ(info.bitsPerPixel, c.bits) << c.what;
    KxRgbImage image;
    ASSERT_TRUE(DecodePicture(c.data.data(), c.data.size(), image)) << c.what;
    if (c.exact) {
      EXPECT_EQ(image.rgb, p.rgb) << c.what;
    }
  }
}

// PNG pictures are read row by row, without stb_image's copy of the
// inflated data, into the same pixels and components stb_image gives.
TEST(PictureDecodeTest, PngRowByRowGivesStbImagesPixels) {
  const Picture p = PalettePicture(23, 11, 16);
  // Components 1 to 4 cover grey, grey with alpha, RGB and RGBA PNGs.
  for (int components = 1; components <= 4; ++components) {
    Bytes pixels;
    for (size_t i = 0; i < p.rgb.size(); i += 3)
      for (int c = 0; c < components; ++c)
        pixels.push_back(static_cast<uint8_t>(p.rgb[i + c % 3] + 40 * c));
    const Bytes png = MakePng(pixels, p.width, p.height, components);
    KxRgbImage ours, stb;
    int oursComponents = 0, stbComponents = 0;
    ASSERT_TRUE(PngDecodeRgb(png.data(), png.size(), ours, oursComponents)) << components;
    ASSERT_TRUE(StbDecodeRgb(png.data(), png.size(), stb, stbComponents)) << components;
    EXPECT_EQ(oursComponents, stbComponents) << components;
    EXPECT_EQ(ours.width, stb.width);
    EXPECT_EQ(ours.height, stb.height);
    EXPECT_EQ(ours.rgb, stb.rgb) << components;
  }
  // Cut short, it is not read; nor is what is not a PNG.
  const Bytes png = MakePng(p.rgb, p.width, p.height, 3);
  KxRgbImage image;
  int components = 0;
  // Twenty bytes short, the decode fails and leaves the image empty.
  EXPECT_FALSE(PngDecodeRgb(png.data(), png.size() - 20, image, components));
  EXPECT_TRUE(image.rgb.empty());
  const Bytes jpeg = MakeJpeg(p);
  // The same image object is reused to show that a JPEG is not taken as a PNG.
  EXPECT_FALSE(PngDecodeRgb(jpeg.data(), jpeg.size(), image, components));
}

// A picture with alpha prints as laid over white, by every path that
// decodes one: the decoder, the probe, data and files at their own size
// and at a requested size.
TEST(PictureDecodeTest, AlphaIsLaidOverWhite) {
  ScratchDir dir;
  const RgbaPicture p = AlphaPicture(19, 7);
  Bytes greyAsRgba, paletteAsRgba;
  const Bytes greyAlpha = GreyAlpha(p, &greyAsRgba);
  const Bytes palettePng = PalettePngWithTransparency(p.width, p.height, &paletteAsRgba);
  RgbaPicture clear = p;  // a 32-bit BMP whose alpha bytes are all 0 holds no alpha
  for (size_t i = 3; i < clear.rgba.size(); i += 4) clear.rgba[i] = 0;
  Bytes clearRgb;
  for (size_t i = 0; i < clear.rgba.size(); i += 4)
    clearRgb.insert(clearRgb.end(), &clear.rgba[i], &clear.rgba[i] + 3);
  struct {
    const char *what;
    Bytes data;
    Bytes expected;
    // bits is the depth the probe reports: 16 for grey with alpha, 32 for the RGBA and
    // palette-with-transparency sources.
    int bits;
  } const cases[] = {
      /* 0 */ {"RGBA PNG", MakePng(p.rgba, p.width, p.height, 4), OverWhiteReference(p.rgba), 32},
      /* 1 */
      {"grey and alpha PNG", MakePng(greyAlpha, p.width, p.height, 2),
       OverWhiteReference(greyAsRgba), 16},
      /* 2 */ {"palette PNG with transparency", palettePng, OverWhiteReference(paletteAsRgba), 32},
      /* 3 */ {"32-bit BMP", MakeDeepBmp(p, 32), OverWhiteReference(p.rgba), 32},
      /* 4 */ {"32-bit BMP, alpha all 0", MakeDeepBmp(clear, 32), clearRgb, 32},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    SCOPED_TRACE(c.what);
    KxRgbImage image;
    ASSERT_TRUE(DecodePicture(c.data.data(), c.data.size(), image));
    EXPECT_EQ(image.rgb, c.expected);
    KxPictureInfo info;
    ASSERT_TRUE(ProbePicture(c.data.data(), c.data.size(), info));
    EXPECT_EQ((std::tuple{info.width, info.height, info.bitsPerPixel}),
              (std::tuple{p.width, p.height, c.bits}));
    // Each case gets its own file, so the file paths read what the data paths read.
    const std::string path = dir.File("alpha" + std::to_string(i));
    WriteFileBytes(path, c.data);
    const Bytes grey = Grey({p.width, p.height, c.expected});
    // 19 x 7 is doubled to 38 x 14. Asking for width 38 with height 0 must give the same 14 rows
    // by the aspect rule.
    const KxRgbImage doubled = ReferenceResample({c.expected, p.width, p.height}, 38, 14);
    const Bytes doubledGrey = Grey({38, 14, doubled.rgb});
    for (int method : {1, 2}) {
      KxRaster fromData, fromFile, requested;
      ASSERT_TRUE(
          RasterFromData(c.data.data(), c.data.size(), p.width, p.height, method, fromData));
      // Binarise takes grey, width, height, stride and method.
      EXPECT_EQ(fromData.bytes, Binarise(grey.data(), p.width, p.height, p.width, method).bytes);
      ASSERT_TRUE(RasterFromFile(path.c_str(), p.width, p.height, method, fromFile));
      EXPECT_EQ(fromFile.bytes, fromData.bytes);
      ASSERT_TRUE(RasterFromFileAtRequestedSize(path.c_str(), 38, 0, method, requested));
      EXPECT_EQ(requested.bytes, Binarise(doubledGrey.data(), 38, 14, 38, method).bytes);
    }
  }
  // The fallback decoder lays alpha over white in the same way.
  KxRgbImage stb;
  int components = 0;
  // The fallback decoder also says it saw 4 components, even though it returns blended RGB.
  ASSERT_TRUE(StbDecodeRgb(cases[0].data.data(), cases[0].data.size(), stb, components));
  EXPECT_EQ(stb.rgb, cases[0].expected);
  EXPECT_EQ(components, 4);
}

// A picture cut short is refused, never printed with its missing part
// filled in: BMPs of every depth before any decoder sees them, and every
// format stb_image would fill in from past the end of the data.
TEST(PictureDecodeTest, CutShortPicturesFail) {
  const RgbaPicture deep = AlphaPicture(13, 6);
  struct {
    const char *what;
    Bytes data;
    // These rowBytes values follow from the 4-byte row padding at width 13 for each depth.
    size_t rowBytes;  // for BMPs; 0 for the others
  } const whole[] = {
      /* 0 */ {"1-bit BMP", MakeBmp(13, 6, 1, false), 4},
      /* 1 */ {"4-bit BMP", MakeBmp(13, 6, 4, true), 8},
      /* 2 */ {"8-bit BMP", MakeBmp(13, 6, 8, false), 16},
      /* 3 */ {"16-bit BMP", MakeDeepBmp(deep, 16), 28},
      /* 4 */ {"24-bit BMP", MakeBmp(13, 6, 24, false), 40},
      /* 5 */ {"32-bit BMP", MakeDeepBmp(deep, 32), 52},
      /* 6 */ {"PNG", MakePng(PalettePicture(40, 30, 16).rgb, 40, 30, 3), 0},
      /* 7 */ {"JPEG", MakeJpeg(GradientPicture(40, 30)), 0},
      /* 8 */ {"GIF", MakeGif(40, 30), 0},
      /* 9 */ {"TGA", MakeTga(PalettePicture(40, 30, 16), false), 0},
      /* 10 */ {"run-length TGA", MakeTga(GradientPicture(40, 30), true), 0},
      /* 11 */ {"PPM", MakePpm(PalettePicture(40, 30, 16)), 0},
      /* 12 */ {"PSD", MakePsd(PalettePicture(40, 30, 16)), 0},
      /* 13 */ {"run-length HDR", MakeHdr(GradientPicture(40, 30)), 0},  // looped forever cut short
  };
  for (const auto &c : whole) {
    SCOPED_TRACE(c.what);
    KxRgbImage image;
    ASSERT_TRUE(DecodePicture(c.data.data(), c.data.size(), image));
    // BMPs lose a byte, a row, half the rows; others a 2-byte trailer (13
    // for PNG: its end chunk and a byte), a quarter, a half.
    const size_t pngTail = std::string(c.what) == "PNG" ? 13 : 2;
    // For a BMP the cuts are 1 byte, one row, and three of the six rows. For the 24-bit BMP that
    // means 1, 40 and 120 bytes.
    const size_t cuts[] = {c.rowBytes > 0 ? 1 : pngTail,
                           c.rowBytes > 0 ? c.rowBytes : c.data.size() / 4,
                           c.rowBytes > 0 ? 3 * c.rowBytes : c.data.size() / 2};
    for (size_t cut : cuts) {
      const Bytes shorter(c.data.begin(), c.data.end() - static_cast<ptrdiff_t>(cut));
      KxPictureInfo info;
      KxRaster raster;
      EXPECT_FALSE(DecodePicture(shorter.data(), shorter.size(), image)) << cut;
      EXPECT_FALSE(ProbePicture(shorter.data(), shorter.size(), info)) << cut;
      // A requested size of 0 by 0 keeps the picture's own size, so this path decodes the whole
      // file as well.
      EXPECT_FALSE(RasterFromDataAtRequestedSize(shorter.data(), shorter.size(), 0, 0, 2, raster))
          << cut;
    }
  }
  // Run-length BMPs are read by nothing here, whole or not.
  Bytes runLength = MakeBmp(13, 6, 8, false);
  // Byte 30 is the compression field. 1 marks 8-bit run-length, even though the rows below are
  // still plain, and the decoder must refuse it on the field alone.
  runLength[30] = 1;
  KxRgbImage image;
  EXPECT_FALSE(DecodePicture(runLength.data(), runLength.size(), image));
}

// ---- conversion of encoded pictures ----------------------------------------

// At its own size a picture is binarised as decoded; at another it is
// resampled first.
TEST(RasterFromDataTest, ResamplesOnlyToAnotherSize) {
  ScratchDir dir;
  const Picture p = GradientPicture(40, 30);
  const Bytes png = MakePng(p.rgb, p.width, p.height, 3);
  WriteFileBytes(dir.File("p.png"), png);
  // Method 0 is the dither matrix, 1 the mean threshold and 2 error diffusion, as the binarisation
  // tests below pin down.
  for (int method : {0, 1, 2}) {
    KxRaster raster;
    // At the picture's own 40 x 30 size no resampling happens, so the grey equals the decoded
    // grey.
    ASSERT_TRUE(RasterFromData(png.data(), png.size(), 40, 30, method, raster));
    const Bytes grey = Grey(p);
    EXPECT_EQ(raster.bytes, Binarise(grey.data(), 40, 30, 40, method).bytes) << method;

    KxRaster scaled;
    ASSERT_TRUE(RasterFromFile(dir.File("p.png").c_str(), 25, 50, method, scaled));
    const KxRgbImage resized = ReferenceResample({p.rgb, 40, 30}, 25, 50);
    const Bytes scaledGrey = Grey({25, 50, resized.rgb});
    EXPECT_EQ(scaled.bytes, Binarise(scaledGrey.data(), 25, 50, 25, method).bytes) << method;
    // 25 dots pack into 4 bytes per row.
    EXPECT_EQ(scaled.bytesPerRow, 4);
  }
  KxPictureInfo info;
  ASSERT_TRUE(ProbePictureFile(dir.File("p.png").c_str(), info));
  EXPECT_EQ((std::pair{info.width, info.height}), (std::pair{40, 30}));
  EXPECT_FALSE(ProbePictureFile(dir.File("missing.png").c_str(), info));
  KxRaster raster;
  // Method 3 is unknown, and a width of 0 is refused.
  EXPECT_FALSE(RasterFromData(png.data(), png.size(), 40, 30, 3, raster));
  EXPECT_FALSE(RasterFromData(png.data(), png.size(), 0, 30, 0, raster));
  EXPECT_FALSE(RasterFromFile(dir.File("missing.png").c_str(), 40, 30, 0, raster));
  WriteFileBytes(dir.File("empty.png"), {});
  // An existing but empty file fails just like a missing one.
  EXPECT_FALSE(RasterFromFile(dir.File("empty.png").c_str(), 40, 30, 0, raster));
}

TEST(ResampleTest, SameBytesAsTheWholeCopyReference) {
  const Picture p = GradientPicture(37, 23);
  const KxRgbImage source{p.rgb, p.width, p.height};
  // The sizes cover a single pixel, the same size, growth along one axis, shrinking along one
  // axis, and exact doubling.
  const std::pair<int, int> sizes[] = {{1, 1}, {37, 23}, {100, 7}, {12, 60}, {5, 5}, {74, 46}};
  for (auto [w, h] : sizes)
    EXPECT_EQ(ResampleBicubic(source, w, h).rgb, ReferenceResample(source, w, h).rgb)
        << w << " x " << h;
}

// ---- binarisation -------------------------------------------------------

TEST(BinariseTest, UniformPictures) {
  struct {
    int method;
    uint8_t grey;
    // At width 9 each row takes 2 bytes, and the ninth dot is bit 0x80 of the second byte.
    uint8_t firstByte, lastByte;  // of every row, width 9
  } const cases[] = {
      /* 0 */ {0, 255, 0x00, 0x00},
      /* 1 */ {0, 0, 0xFF, 0x80},  // pad bits stay clear
      /* 2 */ {1, 77, 0x00, 0x00},
      /* 3 */ {1, 0, 0x00, 0x00},
      /* 4 */ {2, 255, 0x00, 0x00},
      /* 5 */ {2, 0, 0xFF, 0x80},
  };
  // The mean threshold marks dots below the mean black, so a uniform picture is all white. The
  // matrix's thresholds reach every grey except 255, so grey 0 is all black and grey 255 all
  // white.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Bytes grey(9 * 20, cases[i].grey);
    const KxRaster r = Binarise(grey.data(), 9, 20, 9, cases[i].method);
    ASSERT_EQ(r.bytesPerRow, 2);
    for (int y = 0; y < 20; ++y) {
      EXPECT_EQ(r.bytes[2 * y], cases[i].firstByte) << "case " << i << " row " << y;
      EXPECT_EQ(r.bytes[2 * y + 1], cases[i].lastByte) << "case " << i << " row " << y;
    }
  }
  // The first pixel, 128, is not below 128 and prints white, carrying -127. Its right neighbour
  // gets -127 * 6 / 44, about -17.3, which drops it to 110.7, so it prints black.
  const Bytes mid(16 * 4, 128);
  const KxRaster diffused = Binarise(mid.data(), 16, 4, 16, 2);
  EXPECT_FALSE(Dot(diffused, 0, 0));
  EXPECT_TRUE(Dot(diffused, 1, 0));
}

// A pixel is black exactly when its threshold reaches its grey value.
TEST(BinariseTest, DitherMatrixRows) {
  // These are the thresholds of the matrix's first and last rows. At delta 0 each grey equals its
  // threshold and prints black; one step higher it prints white. The other rows stay at 255.
  const uint8_t first[16] = {0, 128, 32, 160, 8, 136, 40, 168, 2, 130, 34, 162, 10, 138, 42, 170};
  const uint8_t last[16] = {254, 127, 223, 95, 247, 119, 215, 87,
                            253, 125, 221, 93, 245, 117, 213, 85};
  for (int delta : {0, 1}) {
    Bytes grey(16 * 16, 255);
    for (int x = 0; x < 16; ++x) {
      grey[x] = static_cast<uint8_t>(first[x] + delta);
      grey[15 * 16 + x] = static_cast<uint8_t>(last[x] + delta);
    }
    const KxRaster r = Binarise(grey.data(), 16, 16, 16, 0);
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(Dot(r, x, 0), delta == 0) << x;
      EXPECT_EQ(Dot(r, x, 15), delta == 0) << x;
    }
  }
}

TEST(BinariseTest, ErrorDiffusionSameDotsAsTheWholeCopyReference) {
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 9},   {9, 1},   {2, 3},
                                       {57, 41}, {200, 3}, {576, 20}};
  for (auto [w, h] : sizes) {
    const Bytes grey = Grey(GradientPicture(w, h));
    const KxRaster r = Binarise(grey.data(), w, h, static_cast<size_t>(w), 2);
    const Bytes black = ReferenceErrorDiffusion(grey, w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(Dot(r, x, y), black[static_cast<size_t>(y) * w + x] != 0)
            << w << " x " << h << " at " << x << "," << y;
  }
}

TEST(BinariseTest, MeanThresholdAndLuminance) {
  const Bytes grey = {10, 20, 30, 40};  // mean 25
  const KxRaster r = Binarise(grey.data(), 4, 1, 4, 1);
  // 10 and 20 are below the mean of 25, so the first two dots are set.
  EXPECT_EQ(r.bytes, Bytes{0xC0});
  EXPECT_EQ(Luminance(255, 255, 255), 255);
  EXPECT_EQ(Luminance(255, 0, 0), 76);   // 76.245
  EXPECT_EQ(Luminance(10, 20, 30), 18);  // 18.15
  // The arguments are colour then alpha. Alpha 0 gives white whatever the colour.
  EXPECT_EQ(LuminanceOverWhite(0, 0, 0, 0), 255);
  EXPECT_EQ(LuminanceOverWhite(0, 0, 0, 255), 0);
  EXPECT_EQ(LuminanceOverWhite(0, 0, 0, 128), 127);  // 255 * 127/255 + 0.5
}

// ---- raw pixels ----------------------------------------------------------

TEST(RasterFromPixelsTest, Layouts) {
  const uint8_t r = 200, g = 40, b = 90, a = 255;
  struct {
    int format;
    Bytes pixel;
  } const colours[] = {
      {4, {r, g, b}},    {5, {b, g, r}},    {6, {a, r, g, b}},
      {7, {r, g, b, a}}, {8, {a, b, g, r}}, {9, {b, g, r, a}},
  };
  const uint8_t grey = Luminance(r, g, b);
  for (const auto &c : colours) {
    Bytes pixels;
    // 16 x 3 pixels with a stride of 16 pixels of that format's size.
    for (int i = 0; i < 16 * 3; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
    for (int method : {0, 1, 2}) {
      KxRaster raster;
      ASSERT_TRUE(RasterFromPixels(pixels.data(), static_cast<int64_t>(pixels.size()), 16, 3,
                                   16 * static_cast<int>(c.pixel.size()), c.format, method, raster))
          << c.format;
      const Bytes greys(16 * 3, grey);
      EXPECT_EQ(raster.bytes, Binarise(greys.data(), 16, 3, 16, method).bytes) << c.format;
    }
  }

  struct {
    const char *what;
    Bytes pixels;
    int width, stride, format;
    Bytes expected;
    int bytesPerRow;
  } const cases[] = {
      {"format 2 reverses bits", {0x01, 0x0F}, 16, 2, 2, {0x80, 0xF0}, 2},
      {"format 1 clears pad bits", {0xFF, 0xFF}, 9, 2, 1, {0xFF, 0x80}, 2},
      {"format 1 keeps the stride", {0xFF, 0xFF, 0xFF}, 4, 3, 1, {0xF0, 0x00, 0x00}, 3},
      {"format 7 transparent is white", {0, 0, 0, 0, 9, 9, 9, 0}, 2, 8, 7, {0x00}, 1},
      {"format 3 uses the stride", {0, 0, 255, 9}, 1, 2, 3, {0x80, 0x00}, 1},
  };
  for (const auto &c : cases) {
    KxRaster raster;
    // Height is the number of expected rows, since each case's output keeps bytesPerRow bytes per
    // row.
    const int height = static_cast<int>(c.expected.size()) / c.bytesPerRow;
    ASSERT_TRUE(RasterFromPixels(c.pixels.data(), static_cast<int64_t>(c.pixels.size()), c.width,
                                 height, c.stride, c.format, 1, raster))
        << c.what;
    EXPECT_EQ(raster.bytes, c.expected) << c.what;
    EXPECT_EQ(raster.bytesPerRow, c.bytesPerRow) << c.what;
  }
}

TEST(RasterFromPixelsTest, RefusesBadArguments) {
  const Bytes pixels(4 * 10 * 10, 0);
  struct {
    const char *what;
    int64_t length;
    int width, height, stride, format, method;
  } const cases[] = {
      {"negative width", 400, -1, 10, 40, 7, 0},
      {"negative height", 400, 10, -1, 40, 7, 0},
      {"negative stride", 400, 10, 10, -40, 7, 0},
      {"zero width", 400, 0, 10, 40, 7, 0},
      {"zero height", 400, 10, 0, 40, 7, 0},
      {"width beyond the bound", 400, 20001, 1, 0, 3, 0},
      {"one byte short, format 7", 399, 10, 10, 40, 7, 0},
      {"one byte short, format 4", 9 * 40 + 29, 10, 10, 40, 4, 0},
      {"one byte short, format 3", 9 * 40 + 9, 10, 10, 40, 3, 0},
      {"one byte short, format 1", 9 * 40 + 39, 10, 10, 40, 1, 0},
      {"stride below one 1-bit row", 400, 10, 10, 1, 2, 0},
      {"unknown format", 400, 10, 10, 40, 10, 0},
      {"format 0", 400, 10, 10, 40, 0, 0},
      {"unknown method", 400, 10, 10, 40, 7, 3},
      {"product overflows 32 bits", 400, 20000, 20000, 1 << 30, 3, 0},
  };
  for (const auto &c : cases) {
    KxRaster raster;
    EXPECT_FALSE(RasterFromPixels(pixels.data(), c.length, c.width, c.height, c.stride, c.format,
                                  c.method, raster))
        << c.what;
  }
  KxRaster raster;
  // Exactly nine full strides plus one last row of 10 * 3 bytes is enough; the last row need not
  // fill the stride.
  EXPECT_TRUE(RasterFromPixels(pixels.data(), 9 * 40 + 30, 10, 10, 40, 4, 0, raster));
  EXPECT_FALSE(RasterFromPixels(nullptr, 400, 10, 10, 40, 7, 0, raster));
}

TEST(PadBitsTest, ClearsFromTheWidthOn) {
  const Bytes rows(3 * 2, 0xFF);
  // Arguments are the rows, bytes per row, width and height. Width 9 keeps one bit of the second
  // byte, width 24 keeps everything, and width 0 clears everything.
  EXPECT_EQ(ClearPadBits(rows.data(), 3, 9, 2), (Bytes{0xFF, 0x80, 0x00, 0xFF, 0x80, 0x00}));
  EXPECT_EQ(ClearPadBits(rows.data(), 3, 24, 2), rows);
  EXPECT_EQ(ClearPadBits(rows.data(), 3, 0, 2), Bytes(6, 0));
}

// ---- JBIG ----------------------------------------------------------------

// Our encoder writes what pbmtojbg85 -p 0 writes, and jbgtopbm85 reads it back.
TEST(JbigTest, EncoderMatchesJbigKitTools) {
  ScratchDir dir;
  // The sizes include one row of 8 dots, widths that are not multiples of 8, and a 2000-dot width.
  const std::pair<int, int> sizes[] = {{8, 1}, {100, 30}, {9, 3}, {576, 200}, {2000, 130}};
  for (auto [w, h] : sizes) {
    const Bytes rows = BitRows(w, h, static_cast<uint32_t>(w + h));
    const Bytes ours = EncodeJbig(rows.data(), PackedRowBytes(w), w, h);
    // The tool run with -p 0 must give the same bytes.
    EXPECT_EQ(ours, ToolEncode(dir, rows, w, h, "-p 0")) << w << " x " << h;
    EXPECT_EQ(ToolDecode(dir, ours), rows) << w << " x " << h;
  }
  const Bytes rows = BitRows(100, 4, 3);
  // A band takes its width from the byte stride, here 13 * 8 = 104 dots, so it must equal a
  // 104-wide encode of the same rows.
  const Bytes band = EncodeJbigBand(rows.data(), 13, 4);
  EXPECT_EQ(band, EncodeJbig(rows.data(), 13, 104, 4));
}

// The decoder reads what the tools write with every option they offer.
TEST(JbigTest, DecoderReadsJbigKitTools) {
  ScratchDir dir;
  struct {
    int width, height;
    const char *options;
    int finalHeight;
  } const cases[] = {
      /* 0 */ {100, 30, "-p 0", 30},
      /* 1 */ {100, 30, "", 30},            // typical prediction
      /* 2 */ {333, 50, "-p 72 -s 7", 50},  // two-line template, short stripes
      /* 3 */ {64, 40, "-C note -m 0", 40},
      /* 4 */ {80, 40, "-Y 90 25", 40},  // announces 90 rows, NEWLEN gives the real 40
      /* 5 */ {15000, 6, "-p 0", 6},     // wider than a 4096-byte buffer of three lines
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    const Bytes rows = BitRows(c.width, c.height, static_cast<uint32_t>(i));
    const Bytes jbig = ToolEncode(dir, rows, c.width, c.height, c.options);
    KxJbigImage image;
    ASSERT_TRUE(DecodeJbig(jbig.data(), jbig.size(), image)) << "case " << i;
    EXPECT_EQ(image.width, c.width) << "case " << i;
    EXPECT_EQ(image.height, c.finalHeight) << "case " << i;
    // Only the first finalHeight rows count, since case 4 announces more rows than it has.
    EXPECT_EQ(image.rows,
              Bytes(rows.begin(), rows.begin() + PackedRowBytes(c.width) * c.finalHeight))
        << "case " << i;
  }
}

TEST(JbigTest, BrokenStreamsFail) {
  const Bytes rows = BitRows(100, 30, 9);
  // 13 is the packed row length for 100 dots.
  const Bytes jbig = EncodeJbig(rows.data(), 13, 100, 30);
  // Every strict prefix must fail, from the empty stream upward.
  for (size_t cut = 0; cut < jbig.size(); ++cut) {
    KxJbigImage image;
    EXPECT_FALSE(DecodeJbig(jbig.data(), cut, image)) << cut;
  }
  // Overwrites 4 bytes at the given offset, most significant first. Offset 4 is the width, as the
  // export test confirms; offset 8 is the height.
  auto withHeader = [&](size_t at, uint32_t value) {
    Bytes b = jbig;
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
    return b;
  };
  Bytes flipped = jbig;
  // Byte 25 lies past the 20-byte header, inside the coded data.
  flipped[25] ^= 0x40;
  const Bytes headers[] = {withHeader(4, 20001), withHeader(4, 0), withHeader(8, 0),
                           withHeader(8, 20001), withHeader(4, 0xFFFFFFFF)};
  for (size_t i = 0; i < std::size(headers); ++i) {
    KxJbigImage image;
    EXPECT_FALSE(DecodeJbig(headers[i].data(), headers[i].size(), image)) << "header " << i;
  }
  KxJbigImage image;
  DecodeJbig(flipped.data(), flipped.size(), image);  // may decode other dots; must not crash
}

// ---- the exports -----------------------------------------------------------

TEST(ImageApiTest, CompressAndDecode) {
  const int w = 100, h = 20;
  const Bytes rows = BitRows(w, h, 5);
  const int length = static_cast<int>(rows.size());
  // Returns the encoded length for these rows with a stride of 13, or 0 when the input is refused.
  const int size = MV_Image_GetCompressToJBIGDataLength(rows.data(), length, w, h, 13, 1, 0);
  ASSERT_GT(size, 20);
  Bytes out(static_cast<size_t>(size));
  // A buffer one byte too small makes the call return 0.
  EXPECT_EQ(MV_Image_GetCompressToJBIGDataBytes(rows.data(), length, w, h, 13, 1, 0, out.data(),
                                                size - 1),
            0);
  ASSERT_EQ(
      MV_Image_GetCompressToJBIGDataBytes(rows.data(), length, w, h, 13, 1, 0, out.data(), size),
      size);
  // The width is stored big-endian at bytes 4 to 7.
  EXPECT_EQ((Bytes{out[4], out[5], out[6], out[7]}), (Bytes{0, 0, 0, 100}));  // width in dots

  int width = -1, height = -1;
  // Returns 1 on success and fills in the width and height.
  ASSERT_EQ(MV_Image_DecodeImageSizeFromJBIGData(out.data(), size, &width, &height), 1);
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);
  std::vector<unsigned int> rgba(static_cast<size_t>(w) * h);
  // Clear dots take the first colour and set dots the second, as the check below confirms pixel by
  // pixel.
  ASSERT_EQ(MV_Image_DecodeRGBAImageFromJBIGData(out.data(), size, 0xFFFFFFFF, 0xFF000000,
                                                 rgba.data(), &width, &height),
            1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(rgba[static_cast<size_t>(y) * w + x],
                (rows[y * 13 + x / 8] >> (7 - x % 8)) & 1 ? 0xFF000000u : 0xFFFFFFFFu);

  // On failure both sizes are reset to 0, not left at their previous values.
  EXPECT_EQ(MV_Image_DecodeImageSizeFromJBIGData(out.data(), size - 1, &width, &height), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(
      MV_Image_DecodeRGBAImageFromJBIGData(out.data(), -1, 0, 1, rgba.data(), &width, &height), 0);
  // The rest must all give 0: a last argument of 7, a length one byte short of height * 13, and a
  // negative output capacity.
  EXPECT_EQ(MV_Image_GetCompressToJBIGDataLength(rows.data(), length, w, h, 13, 1, 7), 0);
  EXPECT_EQ(MV_Image_GetCompressToJBIGDataLength(rows.data(), length - 1, w, h, 13, 1, 0), 0);
  EXPECT_EQ(
      MV_Image_GetCompressToJBIGDataBytes(rows.data(), length, w, h, 13, 1, 0, out.data(), -5), 0);
}

}  // namespace
