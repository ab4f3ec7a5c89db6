#pragma once
#include <cstdint>

namespace morvane {

// The 30 symbology slots of the one-dimensional barcode renderer; slots 20,
// 25 and 27 are empty. The module width is 1 to 255 dots and the data 1 to
// 200 bytes, zero-terminated; a symbol whose bars pass 2000 dots is refused.
constexpr int kBarcodeSlots = 30;

// The width in dots of the picture of data in slot index (slot 28's frame
// included); 0 for rejected data, an empty slot or a bad module width.
int BarcodeWidth(int index, int moduleWidth, const char *data);

// Page mode's measure: the width in modules, at one dot per module.
int BarcodeModuleCount(int index, const char *data);

// Draws the symbol into rows rows of BarcodeWidth values each, space and bar
// colour per dot, when rows is at least 1 and rows x width x 4 bytes fit in
// capacity. Writes width and height only then; false with nothing written
// otherwise.
bool RenderBarcode(int index, int moduleWidth, int rows, uint32_t space, uint32_t bar,
                   const char *data, uint32_t *out, int64_t capacity, int &width, int &height);

}  // namespace morvane
