#pragma once
#include <cstdint>

namespace morvane {

// The receipt settings page-mode placement needs, kept by the handle since
// the printer cannot be asked for them. A setter stores the caller's whole
// argument, not the byte it sent, and only once its command went out.
// Plain integers: a caller serialises its own use of a handle.
struct KxPosLayoutState {
  int32_t baselineOffset = 3;  // dots
  int32_t textWidthScale = 0;
  int32_t textHeightScale = 0;
  int32_t singleByteCharWidth = 12;  // dots, font A
  int32_t singleByteCharHeight = 24;
  int32_t multiByteCharWidth = 24;
  int32_t multiByteCharHeight = 24;
  int32_t barcodeUnitWidth = 2;
  int32_t barcodeHeight = 60;
  int32_t barcodeReadableTextPosition = 2;
  int32_t barcodeReadableTextFontType = 0;
  int32_t pageAreaWidth = 0;
  int32_t pageAreaHeight = 0;
  int32_t pageDrawDirection = 0;
};

}  // namespace morvane
