#include "printer/KxPagePlacement.h"

#include <algorithm>

#include "imaging/KxBarcodeTable.h"
#include "imaging/KxQrcode.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

// The readable text under or over a barcode, in dots: font A, or font B
// for any other font setting.
constexpr int32_t kReadableTextHeight = 24;
constexpr int32_t kSmallReadableTextHeight = 18;

// 32-bit arithmetic that wraps instead of overflowing.
uint32_t Bits(int32_t v) { return static_cast<uint32_t>(v); }
int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }
int32_t Add(int32_t a, int32_t b) { return Signed(Bits(a) + Bits(b)); }
int32_t Subtract(int32_t a, int32_t b) { return Signed(Bits(a) - Bits(b)); }
int32_t Multiply(int32_t a, int32_t b) { return Signed(Bits(a) * Bits(b)); }

int32_t Align(int request, int32_t extent, int32_t size) {
  switch (request) {
    case kPageAlignStart: return 0;
    case kPageAlignCentre: return Subtract(extent, size) / 2;
    case kPageAlignEnd: return Subtract(extent, size);
    default: return request;
  }
}

// The line an item hangs from, `drop` dots below its top.
int32_t Hang(int32_t top, int32_t drop) { return top < 0 ? top : Add(top, drop); }

// The renderer's slot of an ESC/POS symbology: functions A (0-8) and B
// (65-73) number the same symbologies; -1 for anything else.
int BarcodeSlot(int symbology) {
  constexpr int kFunctionB = 65, kLast = 8;
  if (symbology >= 0 && symbology <= kLast) return symbology;
  if (symbology >= kFunctionB && symbology <= kFunctionB + kLast) return symbology - kFunctionB;
  return -1;
}

int32_t ReadableTextHeight(const KxPosLayoutState &layout) {
  return layout.barcodeReadableTextFontType != 0 ? kSmallReadableTextHeight : kReadableTextHeight;
}

}  // namespace

KxPagePoint PlaceOnPage(const KxPosLayoutState &layout, int x, int y, KxPageSize size) {
  const int32_t pageWidth = layout.pageAreaWidth, pageHeight = layout.pageAreaHeight;
  // Cut by the area as set, whatever the direction.
  const int32_t width = std::min(size.width, pageWidth);
  const int32_t height = std::min(size.height, pageHeight);
  switch (layout.pageDrawDirection) {
    case 0:
    case 2: return {Align(x, pageWidth, width), Align(y, pageHeight, height)};
    case 1:
    case 3:  // turned a quarter: x runs along the area's height
      return {Align(x, pageHeight, width), Align(y, pageWidth, height)};
    default:  // no extent to align against but the start
      return {x == kPageAlignStart ? 0 : x, y == kPageAlignStart ? 0 : y};
  }
}

KxPageSize MeasureText(const KxPosLayoutState &layout, std::u16string_view text) {
  const int32_t widthScale = Add(layout.textWidthScale, 1);
  const int32_t heightScale = Add(layout.textHeightScale, 1);
  constexpr char16_t kFirstPrintable = 0x20, kFirstMultiByte = 0x100;
  int32_t width = 0;
  for (char16_t c : text) {
    if (c < kFirstPrintable) break;
    const int32_t cell =
        c < kFirstMultiByte ? layout.singleByteCharWidth : layout.multiByteCharWidth;
    width = Add(width, Multiply(cell, widthScale));
  }
  return {width, std::max(Multiply(layout.singleByteCharHeight, heightScale),
                          Multiply(layout.multiByteCharHeight, heightScale))};
}

KxPageSize MeasureBarcode(const KxPosLayoutState &layout, int symbology, const char *data) {
  const int slot = BarcodeSlot(symbology);
  // Data the host cannot measure is the printer's to judge: no reason.
  const KxQuietReasons quiet;
  const int32_t modules = slot < 0 ? 0 : BarcodeModuleCount(slot, data);
  // Position bits 0 and 1: text above, below; both take two lines.
  const int32_t textLines = ((layout.barcodeReadableTextPosition & 3) + 1) / 2;
  return {Multiply(modules, layout.barcodeUnitWidth),
          Add(layout.barcodeHeight, textLines * ReadableTextHeight(layout))};
}

KxPageSize MeasureQrCode(const KxPosLayoutState &layout, int version, int level, const char *data) {
  constexpr int kLowestLevel = 1, kHighestLevel = 4;
  if (level < kLowestLevel || level > kHighestLevel) return {};
  const KxQuietReasons quiet;  // as for barcodes
  const int32_t side =
      Multiply(QrcodeMeasure(data, version, level - kLowestLevel), layout.barcodeUnitWidth);
  return {side, side};
}

KxPagePoint PlaceText(const KxPosLayoutState &layout, int x, int y, std::u16string_view text) {
  const KxPageSize size = MeasureText(layout, text);
  const KxPagePoint top = PlaceOnPage(layout, x, y, size);
  return {top.x, Hang(top.y, Subtract(size.height, layout.baselineOffset))};
}

KxPagePoint PlaceBarcode(const KxPosLayoutState &layout, int x, int y, int symbology,
                         const char *data) {
  const KxPagePoint top = PlaceOnPage(layout, x, y, MeasureBarcode(layout, symbology, data));
  const int32_t textAbove =
      (layout.barcodeReadableTextPosition & 1) != 0 ? ReadableTextHeight(layout) : 0;
  return {top.x, Hang(top.y, Subtract(Add(layout.barcodeHeight, textAbove), 1))};
}

KxPagePoint PlaceQrCode(const KxPosLayoutState &layout, int x, int y, int version, int level,
                        const char *data) {
  return PlaceOnPage(layout, x, y, MeasureQrCode(layout, version, level, data));
}

KxPagePoint PlacePicture(const KxPosLayoutState &layout, int x, int y, KxPageSize size) {
  const KxPagePoint top = PlaceOnPage(layout, x, y, size);
  return {top.x, Hang(top.y, Subtract(size.height, 1))};
}

}  // namespace morvane
