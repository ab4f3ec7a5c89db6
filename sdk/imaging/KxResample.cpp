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
  for (int j = 0; j < height; ++j) {
    const Taps &row = rows[j];
    for (int i = 0; i < width; ++i) {
      const Taps &column = columns[i];
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int m = 0; m < 4; ++m) {
          const uint8_t *line = source.rgb.data() + row.index[m] * sourceStride + c;
          for (int n = 0; n < 4; ++n)
            sum += row.weight[m] * column.weight[n] * line[column.index[n] * 3];
        }
        *dst++ = static_cast<uint8_t>(std::clamp(sum + 0.5, 0.0, 255.0));
      }
    }
  }
  return out;
}

}  // namespace morvane
