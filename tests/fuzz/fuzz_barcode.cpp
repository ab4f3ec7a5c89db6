// Arbitrary slot, module width, row count and data for the barcode renderer:
// a width it reports is drawn into exactly that picture in the two colours,
// a picture one value short is refused, and nothing else is drawn.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/KxBarcodeTable.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  if (size < 3) return 0;
  const int index = static_cast<int8_t>(bytes[0]);
  const int moduleWidth = bytes[1] - 4;
  const int rows = bytes[2] % 24;
  const std::string data(reinterpret_cast<const char *>(bytes) + 3, size - 3);
  constexpr uint32_t kSpace = 1, kBar = 2, kUntouched = 7;

  const int width = BarcodeWidth(index, moduleWidth, data.c_str());
  if (width < 0 || width > 2000 + 60) std::abort();
  const size_t count = static_cast<size_t>(width) * rows;
  std::vector<uint32_t> out(count + 1, kUntouched);
  int w = 0, h = 0;
  const int64_t capacity = static_cast<int64_t>(count) * 4;
  const bool drawn = RenderBarcode(index, moduleWidth, rows, kSpace, kBar, data.c_str(), out.data(),
                                   capacity, w, h);
  if (drawn != (width > 0 && rows > 0)) std::abort();
  if (!drawn) return 0;
  if (w != width || h != rows || out[count] != kUntouched) std::abort();
  for (size_t i = 0; i < count; ++i)
    if (out[i] != kSpace && out[i] != kBar) std::abort();
  if (RenderBarcode(index, moduleWidth, rows, kSpace, kBar, data.c_str(), out.data(), capacity - 1,
                    w, h))
    std::abort();
  return 0;
}
