#include "imaging/KxBarcodeTable.h"

#include <algorithm>
#include <cstring>

#include "imaging/KxBarcodeCodabar.h"
#include "imaging/KxBarcodeCode11.h"
#include "imaging/KxBarcodeCode128.h"
#include "imaging/KxBarcodeCode39.h"
#include "imaging/KxBarcodeCode93.h"
#include "imaging/KxBarcodeEanUpc.h"
#include "imaging/KxBarcodeMsi.h"
#include "imaging/KxBarcodeTwoOfFive.h"

namespace morvane {

namespace {

constexpr size_t kMaxDataBytes = 200;
constexpr int kMaxModuleWidth = 255;
// Slot 28's bearer frame: 10 dots of bar colour on every side, 20 dots of
// space between the frame and the bars.
constexpr int kFrame = 10;
constexpr int kFrameGap = 20;
constexpr int kFrameMargin = kFrame + kFrameGap;

struct KxBarcodeSlot {
  KxBarcodeValidator validate;
  KxBarcodeEncoder encode;
  int variant;
  bool framed;
};

// Indexed by symbology number.
constexpr KxBarcodeSlot kSlots[kBarcodeSlots] = {
    {ValidateUpcA, EncodeEan13, 0, false},               // 0 UPC-A
    {ValidateUpcE, EncodeUpcE, 0, false},                // 1 UPC-E
    {ValidateEan13, EncodeEan13, 0, false},              // 2 EAN-13
    {ValidateEan8, EncodeEan8, 0, false},                // 3 EAN-8
    {ValidateCode39, EncodeCode39, 0, false},            // 4 Code 39
    {ValidateTwoOfFive, EncodeTwoOfFive, 0, false},      // 5 Interleaved 2 of 5
    {ValidateCodabar, EncodeCodabar, 0, false},          // 6 Codabar
    {ValidateCode93, EncodeCode93, 0, false},            // 7 Code 93
    {ValidateCode128, EncodeCode128, 0, false},          // 8 Code 128
    {ValidateCode11, EncodeCode11, 0, false},            // 9 Code 11
    {ValidateMsi, EncodeMsi, 0, false},                  // 10 MSI
    {ValidateCode128Explicit, EncodeCode128, 0, false},  // 11 Code 128, explicit sets
    {ValidateCode128, EncodeCode128, 1, false},          // 12 GS1-128
    {ValidateTwoOfFive, EncodeTwoOfFive, 1, false},      // 13 I2/5 with check digit
    {ValidateCode39, EncodeCode39, 2, false},            // 14 Code 39 full ASCII, check
    {ValidateCode39, EncodeCode39, 1, false},            // 15 Code 39 full ASCII
    {ValidateEan13, EncodeEan13, 2, false},              // 16 EAN-13 + 2
    {ValidateEan13, EncodeEan13, 5, false},              // 17 EAN-13 + 5
    {ValidateEan8, EncodeEan8, 2, false},                // 18 EAN-8 + 2
    {ValidateEan8, EncodeEan8, 5, false},                // 19 EAN-8 + 5
    {nullptr, nullptr, 0, false},                        // 20
    {ValidateUpcA, EncodeEan13, 2, false},               // 21 UPC-A + 2
    {ValidateUpcA, EncodeEan13, 5, false},               // 22 UPC-A + 5
    {ValidateUpcE, EncodeUpcE, 2, false},                // 23 UPC-E + 2
    {ValidateUpcE, EncodeUpcE, 5, false},                // 24 UPC-E + 5
    {nullptr, nullptr, 0, false},                        // 25
    {ValidateMsi, EncodeMsi, 1, false},                  // 26 MSI with check digit
    {nullptr, nullptr, 0, false},                        // 27
    {ValidateTwoOfFive, EncodeTwoOfFive, 2, true},       // 28 ITF-14 with bearer frame
    {ValidateCode128, EncodeCode128, 2, false},          // 29 GTIN check + Code 128
};

// The bars of the symbol and its slot; null for an empty slot, a bad module
// width, rejected data or bars past the 2000 dots.
const KxBarcodeSlot *Encode(int index, int moduleWidth, const char *data, KxBarRow &row) {
  if (index < 0 || index >= kBarcodeSlots || moduleWidth < 1 || moduleWidth > kMaxModuleWidth ||
      data == nullptr)
    return nullptr;
  const KxBarcodeSlot &slot = kSlots[index];
  const size_t length = strnlen(data, kMaxDataBytes + 1);
  if (slot.validate == nullptr || length == 0 || length > kMaxDataBytes) return nullptr;
  KxSymbolValues values;
  if (!slot.validate(std::string_view(data, length), slot.variant, values)) return nullptr;
  slot.encode(values, row);
  return row.Dots(moduleWidth) > 0 ? &slot : nullptr;
}

int PictureWidth(const KxBarcodeSlot &slot, int barDots) {
  return barDots + (slot.framed ? 2 * kFrameMargin : 0);
}

}  // namespace

int BarcodeWidth(int index, int moduleWidth, const char *data) {
  KxBarRow row;
  const KxBarcodeSlot *slot = Encode(index, moduleWidth, data, row);
  return slot == nullptr ? 0 : PictureWidth(*slot, row.Dots(moduleWidth));
}

int BarcodeModuleCount(int index, const char *data) { return BarcodeWidth(index, 1, data); }

bool RenderBarcode(int index, int moduleWidth, int rows, uint32_t space, uint32_t bar,
                   const char *data, uint32_t *out, int64_t capacity, int &width, int &height) {
  KxBarRow row;
  const KxBarcodeSlot *slot = Encode(index, moduleWidth, data, row);
  if (slot == nullptr || out == nullptr || rows < 1) return false;
  const int pictureWidth = PictureWidth(*slot, row.Dots(moduleWidth));
  const int64_t rowValues = pictureWidth;
  if (capacity < 0 || rows * rowValues > capacity / 4) return false;

  std::fill_n(out, rowValues, space);
  if (slot->framed) {
    std::fill_n(out, kFrame, bar);
    std::fill_n(out + rowValues - kFrame, kFrame, bar);
  }
  row.Paint(moduleWidth, space, bar, out + (slot->framed ? kFrameMargin : 0));
  for (int y = 1; y < rows; ++y) std::copy_n(out, rowValues, out + y * rowValues);
  if (slot->framed) {
    const int64_t solid = std::min(rows, kFrame) * rowValues;
    std::fill_n(out, solid, bar);
    std::fill_n(out + rows * rowValues - solid, solid, bar);
  }
  width = pictureWidth;
  height = rows;
  return true;
}

}  // namespace morvane
