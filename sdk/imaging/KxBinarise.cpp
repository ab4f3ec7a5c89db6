#include "imaging/KxBinarise.h"

#include <algorithm>

namespace morvane {

namespace {

// Bayer index matrix, built recursively (T2n = [[4T, 4T+2], [4T+3, 4T+1]]),
// with (15, 0) lowered from 255 to 254 so that no threshold reaches white.
struct DitherMatrix {
  uint8_t t[16][16];
  constexpr DitherMatrix() : t{} {
    for (int size = 1; size < 16; size *= 2)
      for (int y = size - 1; y >= 0; --y)
        for (int x = size - 1; x >= 0; --x) {
          const uint8_t v = static_cast<uint8_t>(4 * t[y][x]);
          t[y][x] = v;
          t[y][x + size] = static_cast<uint8_t>(v + 2);
          t[y + size][x] = static_cast<uint8_t>(v + 3);
          t[y + size][x + size] = static_cast<uint8_t>(v + 1);
        }
    t[15][0] = 254;
  }
};
constexpr DitherMatrix kMatrix;

void SetBlack(KxRaster &raster, int x, int y) {
  raster.bytes[static_cast<size_t>(y) * raster.bytesPerRow + x / 8] |=
      static_cast<uint8_t>(0x80 >> (x % 8));
}

void OrderedDither(const uint8_t *grey, size_t stride, KxRaster &raster) {
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x)
      if (kMatrix.t[y % 16][x % 16] >= grey[y * stride + x]) SetBlack(raster, x, y);
}

void MeanThreshold(const uint8_t *grey, size_t stride, KxRaster &raster) {
  double sum = 0;
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x) sum += grey[y * stride + x];
  const double mean = sum / raster.width / raster.height;
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x)
      if (grey[y * stride + x] < mean) SetBlack(raster, x, y);
}

// Serpentine diffusion over three rolling rows: the current one and the two
// below it, which are the only rows an error reaches. Each value receives
// the same additions in the same order as on a whole copy of the picture.
void ErrorDiffusion(const uint8_t *grey, size_t stride, KxRaster &raster) {
  struct Share {
    int dy, dx, weight;
  };
  static constexpr Share kShares[] = {{0, 1, 6},  {0, 2, 4}, {1, -2, 3}, {1, -1, 5},
                                      {1, 0, 6},  {1, 1, 5}, {1, 2, 3},  {2, -2, 1},
                                      {2, -1, 3}, {2, 0, 4}, {2, 1, 3},  {2, 2, 1}};
  const int width = raster.width;
  const int height = raster.height;
  std::vector<double> lines[3];
  for (int k = 0; k < 3; ++k) lines[k].resize(static_cast<size_t>(width));
  auto load = [&](std::vector<double> &line, int y) {
    if (y < height) std::copy(grey + y * stride, grey + y * stride + width, line.begin());
  };
  load(lines[0], 0);
  load(lines[1], 1);
  load(lines[2], 2);
  for (int y = 0; y < height; ++y) {
    std::vector<double> *rows[3] = {&lines[y % 3], &lines[(y + 1) % 3], &lines[(y + 2) % 3]};
    const bool leftToRight = y % 2 == 0;
    for (int step = 0; step < width; ++step) {
      const int x = leftToRight ? step : width - 1 - step;
      const double v = (*rows[0])[x];
      const bool black = v < 128;
      const double error = black ? v : v - 255;
      if (black) SetBlack(raster, x, y);
      const double unit = error / 44;
      for (const Share &s : kShares) {
        const int tx = leftToRight ? x + s.dx : x - s.dx;
        if (y + s.dy < height && tx >= 0 && tx < width) (*rows[s.dy])[tx] += unit * s.weight;
      }
    }
    load(*rows[0], y + 3);
  }
}

}  // namespace

bool BinariseMethodKnown(int method) {
  return method == kOrderedDither || method == kMeanThreshold || method == kErrorDiffusion;
}

uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(0.299 * r + 0.587 * g + 0.114 * b);
}

uint8_t OverWhite(uint8_t value, uint8_t a) {
  const double t = 1 - a / 255.0;
  return static_cast<uint8_t>(value * (1 - t) + 255 * t + 0.5);
}

uint8_t LuminanceOverWhite(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return OverWhite(Luminance(r, g, b), a);
}

KxRaster Binarise(const uint8_t *grey, int width, int height, size_t stride, int method) {
  KxRaster raster;
  raster.width = width;
  raster.height = height;
  raster.bytesPerRow = PackedRowBytes(width);
  raster.bytes.assign(static_cast<size_t>(raster.bytesPerRow) * height, 0);
  switch (method) {
    case kOrderedDither: OrderedDither(grey, stride, raster); break;
    case kMeanThreshold: MeanThreshold(grey, stride, raster); break;
    default: ErrorDiffusion(grey, stride, raster); break;
  }
  return raster;
}

}  // namespace morvane
