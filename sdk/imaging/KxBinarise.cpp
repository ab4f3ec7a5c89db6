#include "imaging/KxBinarise.h"
#include "platform/last_error.h"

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

// Black dots set in one packed row: a bit for each x whose test holds.
template <typename IsBlack>
void PackRow(int width, uint8_t *bits, IsBlack isBlack) {
  for (int x = 0; x < width; ++x) bits[x >> 3] |= static_cast<uint8_t>(isBlack(x) << (7 - (x & 7)));
}

uint8_t *RowBits(KxRaster &raster, int y) {
  return raster.bytes.data() + static_cast<size_t>(y) * raster.bytesPerRow;
}

void OrderedDither(const uint8_t *grey, size_t stride, KxRaster &raster) {
  for (int y = 0; y < raster.height; ++y) {
    const uint8_t *row = grey + y * stride;
    const uint8_t *thresholds = kMatrix.t[y % 16];
    PackRow(raster.width, RowBits(raster, y), [&](int x) { return thresholds[x % 16] >= row[x]; });
  }
}

void MeanThreshold(const uint8_t *grey, size_t stride, KxRaster &raster) {
  double sum = 0;
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x) sum += grey[y * stride + x];
  const double mean = sum / raster.width / raster.height;
  for (int y = 0; y < raster.height; ++y) {
    const uint8_t *row = grey + y * stride;
    PackRow(raster.width, RowBits(raster, y), [&](int x) { return row[x] < mean; });
  }
}

// Two cells either side of a row of the diffusion: errors spread past the
// picture's edges land there and are never read, so the hot loop needs no
// bounds checks.
constexpr int kMargin = 2;

// One row of the serpentine diffusion, scanned in the direction kStep (1
// left to right, -1 right to left). Each cell receives the same additions
// in the same order as on a whole copy of the picture, in plain IEEE
// double: the bits are those of the straightforward loop.
template <int kStep>
void DiffuseRow(double *row, double *next, double *nextButOne, int width, uint8_t *bits) {
  // The dot being decided and the one after it are carried in registers:
  // this row's own errors go to the next two dots, so waiting on memory
  // for them would put a store and a load on every dot's critical path.
  int x = kStep > 0 ? 0 : width - 1;
  double current = row[x];
  double after = row[x + kStep];
  for (int i = 0; i < width; ++i, x += kStep) {
    const double v = current;
    const bool black = v < 128;
    const double unit = (v - (black ? 0.0 : 255.0)) / 44;
    current = after + unit * 6;
    after = row[x + 2 * kStep] + unit * 4;
    next[x - 2 * kStep] += unit * 3;
    next[x - kStep] += unit * 5;
    next[x] += unit * 6;
    next[x + kStep] += unit * 5;
    next[x + 2 * kStep] += unit * 3;
    nextButOne[x - 2 * kStep] += unit * 1;
    nextButOne[x - kStep] += unit * 3;
    nextButOne[x] += unit * 4;
    nextButOne[x + kStep] += unit * 3;
    nextButOne[x + 2 * kStep] += unit * 1;
    bits[x >> 3] |= static_cast<uint8_t>(black << (7 - (x & 7)));
  }
}

// Serpentine diffusion over three rolling rows: the current one and the two
// below it, which are the only rows an error reaches. Rows below the
// picture take errors that are never read, like the margins.
void ErrorDiffusion(const uint8_t *grey, size_t stride, KxRaster &raster) {
  const int width = raster.width;
  const int height = raster.height;
  const size_t span = static_cast<size_t>(width) + 2 * kMargin;
  std::vector<double> lines(3 * span);
  auto line = [&](int y) { return lines.data() + static_cast<size_t>(y % 3) * span + kMargin; };
  auto load = [&](int y) {
    if (y < height) std::copy(grey + y * stride, grey + y * stride + width, line(y));
  };
  load(0);
  load(1);
  load(2);
  for (int y = 0; y < height; ++y) {
    uint8_t *bits = RowBits(raster, y);
    if (y % 2 == 0)
      DiffuseRow<1>(line(y), line(y + 1), line(y + 2), width, bits);
    else
      DiffuseRow<-1>(line(y), line(y + 1), line(y + 2), width, bits);
    load(y + 3);
  }
}

}  // namespace

bool BinariseMethodKnown(int method) {
  return method == kOrderedDither || method == kMeanThreshold || method == kErrorDiffusion ||
         Refuse("binarisation method %d: must be 0, 1 or 2", method);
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
