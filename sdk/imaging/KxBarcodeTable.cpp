/*
 * Looks up a symbology number in a table of validator, encoder, variant and frame flag, and turns
 * the caller's data into bar widths or pixels. Encode checks the index, module width and data,
 * then runs the slot's validator and its encoder into a KxBarRow. BarcodeWidth, BarcodeModuleCount
 * and RenderBarcode all start from Encode. On failure they return 0 or false after recording a
 * reason with RecordReason. RenderBarcode writes pixels only after its own size checks pass.
 */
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
#include "platform/last_error.h"

namespace morvane {

namespace {

// Longer data is refused; strnlen reads at most one byte more than this, so an over-long string is
// caught without reading to its end.
constexpr size_t kMaxDataBytes = 200;
constexpr int kMaxModuleWidth = 255;
// Slot 28's bearer frame: 10 dots of bar colour on every side, 20 dots of
// space between the frame and the bars.
constexpr int kFrame = 10;
constexpr int kFrameGap = 20;
// Distance from a picture edge to the first bar of a framed symbol: 30 dots on each side.
constexpr int kFrameMargin = kFrame + kFrameGap;

// One row of kSlots; a null validate marks an unused number (20, 25 and 27).
struct KxBarcodeSlot {
  const char *name;  // for reasons
  KxBarcodeValidator validate;
  KxBarcodeEncoder encode;
  // Passed as the validator's int argument: a variant for most families, the add-on length 0, 2 or
  // 5 for EAN and UPC.
  int variant;
  bool framed;
};

// Indexed by symbology number.
constexpr KxBarcodeSlot kSlots[kBarcodeSlots] = {
    {"UPC-A", ValidateUpcA, EncodeEan13, 0, false},                                 // 0
    {"UPC-E", ValidateUpcE, EncodeUpcE, 0, false},                                  // 1
    {"EAN-13", ValidateEan13, EncodeEan13, 0, false},                               // 2
    {"EAN-8", ValidateEan8, EncodeEan8, 0, false},                                  // 3
    {"Code 39", ValidateCode39, EncodeCode39, 0, false},                            // 4
    {"Interleaved 2 of 5", ValidateTwoOfFive, EncodeTwoOfFive, 0, false},           // 5
    {"Codabar", ValidateCodabar, EncodeCodabar, 0, false},                          // 6
    {"Code 93", ValidateCode93, EncodeCode93, 0, false},                            // 7
    {"Code 128", ValidateCode128, EncodeCode128, 0, false},                         // 8
    {"Code 11", ValidateCode11, EncodeCode11, 0, false},                            // 9
    {"MSI", ValidateMsi, EncodeMsi, 0, false},                                      // 10
    {"Code 128, explicit sets", ValidateCode128Explicit, EncodeCode128, 0, false},  // 11
    {"GS1-128", ValidateCode128, EncodeCode128, 1, false},                          // 12
    {"I2/5 with check digit", ValidateTwoOfFive, EncodeTwoOfFive, 1, false},        // 13
    {"Code 39 full ASCII, check", ValidateCode39, EncodeCode39, 2, false},          // 14
    {"Code 39 full ASCII", ValidateCode39, EncodeCode39, 1, false},                 // 15
    {"EAN-13 + 2", ValidateEan13, EncodeEan13, 2, false},                           // 16
    {"EAN-13 + 5", ValidateEan13, EncodeEan13, 5, false},                           // 17
    {"EAN-8 + 2", ValidateEan8, EncodeEan8, 2, false},                              // 18
    {"EAN-8 + 5", ValidateEan8, EncodeEan8, 5, false},                              // 19
    {nullptr, nullptr, nullptr, 0, false},                                          // 20
    {"UPC-A + 2", ValidateUpcA, EncodeEan13, 2, false},                             // 21
    {"UPC-A + 5", ValidateUpcA, EncodeEan13, 5, false},                             // 22
    {"UPC-E + 2", ValidateUpcE, EncodeUpcE, 2, false},                              // 23
    {"UPC-E + 5", ValidateUpcE, EncodeUpcE, 5, false},                              // 24
    {nullptr, nullptr, nullptr, 0, false},                                          // 25
    {"MSI with check digit", ValidateMsi, EncodeMsi, 1, false},                     // 26
    {nullptr, nullptr, nullptr, 0, false},                                          // 27
    {"ITF-14 with bearer frame", ValidateTwoOfFive, EncodeTwoOfFive, 2, true},      // 28
    {"GTIN check + Code 128", ValidateCode128, EncodeCode128, 2, false},            // 29
};

// The bars of the symbol and its slot; null for an empty slot, a bad module
// width, rejected data or bars past the 2000 dots.
const KxBarcodeSlot *Encode(int index, int moduleWidth, const char *data, KxBarRow &row) {
  if (index < 0 || index >= kBarcodeSlots || kSlots[index].validate == nullptr) {
    RecordReason("barcode type %d: no such symbology", index);
    return nullptr;
  }
  const KxBarcodeSlot &slot = kSlots[index];
  if (moduleWidth < 1 || moduleWidth > kMaxModuleWidth) {
    RecordReason("module width %d: must be 1 to %d", moduleWidth, kMaxModuleWidth);
    return nullptr;
  }
  if (data == nullptr) {
    RecordReason("barcode data is NULL");
    return nullptr;
  }
  const size_t length = strnlen(data, kMaxDataBytes + 1);
  if (length == 0 || length > kMaxDataBytes) {
    RecordReason(length == 0 ? "barcode data is empty" : "barcode data: more than %zu bytes",
                 kMaxDataBytes);
    return nullptr;
  }
  KxSymbolValues values;
  // Cleared first so that the reason read below is the one this validator set.
  ClearRejection();
  if (!slot.validate(std::string_view(data, length), slot.variant, values)) {
    RecordReason("barcode data: %s for %s", Rejection(), slot.name);
    return nullptr;
  }
  slot.encode(values, row);
  // A row width of zero or less is taken as wider than the 2000 dots.
  if (row.Dots(moduleWidth) > 0) return &slot;
  RecordReason("barcode: %s of %zu bytes at module width %d is wider than the 2000 dots", slot.name,
               length, moduleWidth);
  return nullptr;
}

// A framed slot adds the 30-dot margin on both sides, so 300 bar dots become a 360-dot picture.
int PictureWidth(const KxBarcodeSlot &slot, int barDots) {
  return barDots + (slot.framed ? 2 * kFrameMargin : 0);
}

}  // namespace

int BarcodeWidth(int index, int moduleWidth, const char *data) {
  KxBarRow row;
  const KxBarcodeSlot *slot = Encode(index, moduleWidth, data, row);
  return slot == nullptr ? 0 : PictureWidth(*slot, row.Dots(moduleWidth));
}

// Module width 1 gives one dot per module, so the width is the module count; for the framed slot
// 28 it includes the 60 frame dots.
int BarcodeModuleCount(int index, const char *data) { return BarcodeWidth(index, 1, data); }

bool RenderBarcode(int index, int moduleWidth, int rows, uint32_t space, uint32_t bar,
                   const char *data, uint32_t *out, int64_t capacity, int &width, int &height) {
  KxBarRow row;
  const KxBarcodeSlot *slot = Encode(index, moduleWidth, data, row);
  if (slot == nullptr) return false;
  if (out == nullptr || rows < 1) {
    RecordReason(out == nullptr ? "output pixels are NULL" : "rows %d: must be 1 or more", rows);
    return false;
  }
  const int pictureWidth = PictureWidth(*slot, row.Dots(moduleWidth));
  const int64_t rowValues = pictureWidth;
  // capacity counts bytes, 4 per pixel: a picture 100 dots wide and 50 rows high needs at least
  // 20000.
  if (capacity < 0 || rows * rowValues > capacity / 4) {
    RecordReason("output: %lld bytes needed for %d x %d pixels, capacity %lld",
                 static_cast<long long>(rows * rowValues * 4), pictureWidth, rows,
                 static_cast<long long>(capacity));
    return false;
  }

  // Only the first row is built here, in space colour throughout, with the frame's 10-dot side
  // bars at both ends.
  std::fill_n(out, rowValues, space);
  if (slot->framed) {
    std::fill_n(out, kFrame, bar);
    std::fill_n(out + rowValues - kFrame, kFrame, bar);
  }
  // When framed, the bars start after the margin, so they sit 20 dots clear of the side bars.
  row.Paint(moduleWidth, space, bar, out + (slot->framed ? kFrameMargin : 0));
  // Every other row is a copy of the first, which carries the side bars down the picture.
  for (int y = 1; y < rows; ++y) std::copy_n(out, rowValues, out + y * rowValues);
  if (slot->framed) {
    // The top and bottom 10 rows become solid bar colour; min keeps the fill within the picture
    // when there are fewer than 10 rows, and then the two fills overlap.
    const int64_t solid = std::min(rows, kFrame) * rowValues;
    std::fill_n(out, solid, bar);
    std::fill_n(out + rows * rowValues - solid, solid, bar);
  }
  // width and height are written only on success.
  width = pictureWidth;
  height = rows;
  return true;
}

}  // namespace morvane
