#pragma once
#include <cstdint>
#include <string_view>

#include "printer/KxPosLayoutState.h"

namespace morvane {

// Position arguments below 0 that page mode resolves on the host; any other
// negative position is sent as it is.
constexpr int kPageAlignStart = -1;
constexpr int kPageAlignCentre = -2;
constexpr int kPageAlignEnd = -3;

struct KxPageSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Where the two absolute position commands put an item.
struct KxPagePoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Sums wrap as the printer's 32-bit integers do; the commands then cut them
// to 16 bits. Measures never fail: what cannot be measured is 0 x 0.

// The item's top left corner: the alignment codes resolved against the page
// area in the draw direction, the item cut to the page area first.
KxPagePoint PlaceOnPage(const KxPosLayoutState &layout, int x, int y, KxPageSize size);

// Cells of the character sizes, times the text scales, up to the end or the
// first control character; as tall as the taller cell.
KxPageSize MeasureText(const KxPosLayoutState &layout, std::u16string_view text);
// The symbol's modules (symbology 0-8 or 65-73) at the barcode unit width,
// as tall as the bars and the readable text the settings ask for.
KxPageSize MeasureBarcode(const KxPosLayoutState &layout, int symbology, const char *data);
// The QR symbol's modules at the barcode unit width, level 1 to 4.
KxPageSize MeasureQrCode(const KxPosLayoutState &layout, int version, int level, const char *data);

// Items are positioned by the line the printer hangs them from: text by its
// baseline, barcodes by the bottom of their bars, pictures by their last
// row, QR codes by their top. An unresolved (negative) y stays as it is.
KxPagePoint PlaceText(const KxPosLayoutState &layout, int x, int y, std::u16string_view text);
KxPagePoint PlaceBarcode(const KxPosLayoutState &layout, int x, int y, int symbology,
                         const char *data);
KxPagePoint PlaceQrCode(const KxPosLayoutState &layout, int x, int y, int version, int level,
                        const char *data);
KxPagePoint PlacePicture(const KxPosLayoutState &layout, int x, int y, KxPageSize size);

}  // namespace morvane
