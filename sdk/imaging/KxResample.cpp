#include "imaging/KxResample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane {

namespace {

double CubicWeight(double d) {
  if (d <= 1) return d * d * d - 2 * d * d + 1;
  if (d <= 2) return -d * d * d + 5 * d * d - 8 * d + 4;
  return 0;
}

// The four source lines one target line reads, clamped, and their weights.
struct Taps {
  int index[4];
  double weight[4];
};

std::vector<Taps> TapsFor(int sourceSize, int targetSize) {
  const double scale = static_cast<double>(sourceSize) / targetSize;
  std::vector<Taps> taps(static_cast<size_t>(targetSize));
  for (int i = 0; i < targetSize; ++i) {
    const double pos = (i + 0.4999999) * scale - 0.5;
    const int first = static_cast<int>(std::floor(pos)) - 1;
    for (int k = 0; k < 4; ++k) {
      taps[i].index[k] = std::clamp(first + k, 0, sourceSize - 1);
      taps[i].weight[k] = CubicWeight(std::fabs(pos - (first + k)));
    }
  }
  return taps;
}

}  // namespace

KxRgbImage ResampleBicubic(const KxRgbImage &source, int width, int height) {
  const std::vector<Taps> columns = TapsFor(source.width, width);
  const std::vector<Taps> rows = TapsFor(source.height, height);
  KxRgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  const size_t sourceStride = static_cast<size_t>(source.width) * 3;
  uint8_t *dst = out.rgb.data();
  // Each pair of weights is multiplied once for the three channels; every
  // channel's sum still adds row weight x column weight x sample in the
  // order of the formula.
  for (int j = 0; j < height; ++j) {
    const Taps &row = rows[j];
    const uint8_t *lines[4];
    for (int m = 0; m < 4; ++m) lines[m] = source.rgb.data() + row.index[m] * sourceStride;
    for (int i = 0; i < width; ++i) {
      const Taps &column = columns[i];
      double r = 0, g = 0, b = 0;
      for (int m = 0; m < 4; ++m)
        for (int n = 0; n < 4; ++n) {
          const double weight = row.weight[m] * column.weight[n];
          const uint8_t *p = lines[m] + column.index[n] * 3;
          r += weight * p[0];
          g += weight * p[1];
          b += weight * p[2];
        }
      *dst++ = static_cast<uint8_t>(std::clamp(r + 0.5, 0.0, 255.0));
      *dst++ = static_cast<uint8_t>(std::clamp(g + 0.5, 0.0, 255.0));
      *dst++ = static_cast<uint8_t>(std::clamp(b + 0.5, 0.0, 255.0));
    }
  }
  return out;
}

}  // namespace morvane
