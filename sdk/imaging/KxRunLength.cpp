/*
 * Packs one raster row into run-length pairs, or copies it raw when the pairs would not be
 * shorter.
 */
#include "imaging/KxRunLength.h"

namespace morvane {

std::vector<uint8_t> EncodeRunLengthRow(const uint8_t *row, size_t length) {
  constexpr size_t kMaxCount = 255;
  std::vector<uint8_t> out(1, 0);
  // Encoding stops once the pair bytes reach the row's length, because the raw form wins from then
  // on. pairs counts bytes: ten zeros give {2, 0, 10}, four distinct bytes give {0, b0..b3}, and
  // an empty row gives {0}.
  for (size_t i = 0; i < length && out.size() - 1 < length;) {
    size_t run = 1;
    while (i + run < length && run < kMaxCount && row[i + run] == row[i]) ++run;
    out.push_back(row[i]);
    out.push_back(static_cast<uint8_t>(run));
    i += run;
  }
  const size_t pairs = out.size() - 1;
  if (pairs < length && pairs <= kMaxCount) {
    out[0] = static_cast<uint8_t>(pairs);
    return out;
  }
  out.assign(1, 0);
  out.insert(out.end(), row, row + length);
  return out;
}

}  // namespace morvane
