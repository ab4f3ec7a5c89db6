// MV_Page_ page mode and MV_BlackMark_ black-mark paper, all through the
// handle's receipt encoder. Page items are placed on the host from the
// layout record, positioned and printed by the receipt exports (each of
// which takes its own reference on the handle). An item made of several
// writes succeeds only when every write did, and stops at the first that
// failed; what went before it stays sent.
#include <string_view>
#include <vector>

#include "api/printer_call.h"
#include "imaging/KxRasterConvert.h"
#include "platform/wide_text.h"
#include "printer/KxCommandBuilder.h"
#include "printer/KxPagePlacement.h"
#include "printer/KxPosGraphics.h"

using namespace morvane;

namespace {

bool Position(MV_HANDLE h, KxPagePoint at) {
  return MV_Pos_SetHorizontalAbsolutePrintPosition(h, at.x) == 1 &&
         MV_Pos_SetVerticalAbsolutePrintPosition(h, at.y) == 1;
}

// An item put where `place` finds for it, then printed by `print`.
template <typename Place, typename Print>
int DrawItem(MV_HANDLE h, Place place, Print print, const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      h, [&](KxSdkHandle &handle) { return Position(h, place(handle.posLayout)) && print() == 1; },
      name);
}

// Text that cannot be measured (there is none) goes where it was asked to.
int DrawTextIn(MV_HANDLE h, int x, int y, const MV_WCHAR *text,
               int (*print)(MV_HANDLE, const MV_WCHAR *), const char *name = __builtin_FUNCTION()) {
  return DrawItem(
      h,
      [&](const KxPosLayoutState &layout) {
        return text == nullptr ? KxPagePoint{x, y} : PlaceText(layout, x, y, text);
      },
      [&] { return print(h, text); }, name);
}

// A picture converted by `convert` and stored whole before anything is
// sent, so that one which cannot be made sends nothing.
template <typename Convert>
int DrawPicture(MV_HANDLE h, int x, int y, Convert convert,
                const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      h,
      [&](KxSdkHandle &handle) {
        KxRaster raster;
        std::vector<uint8_t> command;
        if (!convert(raster) || !StoredGraphicsCommand(raster, command)) return false;
        return Position(h, PlacePicture(handle.posLayout, x, y, {raster.width, raster.height})) &&
               handle.posPrinter.WriteCommand(command);
      },
      name);
}

// US ( R: a rectangle of page mode, its corners big-endian.
bool Rectangle(KxPosPrinter &printer, int x1, int y1, int x2, int y2, int colour) {
  return printer.WriteCommand({kUs, '(', 'R', 10, 0, High(x1), Low(x1), High(y1), Low(y1), High(x2),
                               Low(x2), High(y2), Low(y2), Byte(colour), 1});
}

// GS ( F: a black-mark position as a sign and a magnitude.
int BlackMarkPosition(MV_HANDLE h, uint8_t which, int distance,
                      const char *name = __builtin_FUNCTION()) {
  const uint8_t negative = distance < 0 ? 1 : 0;
  const int magnitude =
      negative ? static_cast<int>((0u - static_cast<uint32_t>(distance)) & 0xFFFF) : distance;
  return PosCommand(h, {kGs, '(', 'F', 4, 0, which, negative, Low(magnitude), High(magnitude)},
                    name);
}

}  // namespace

extern "C" {

MV_API int MV_Page_SelectPageMode(MV_HANDLE h) { return PosCommand(h, {kEsc, 'L'}); }

MV_API int MV_Page_ExitPageMode(MV_HANDLE h) { return PosCommand(h, {kEsc, 'S'}); }

MV_API int MV_Page_PrintPage(MV_HANDLE h) { return PosCommand(h, {kEsc, 0x0C}); }

MV_API int MV_Page_ClearPage(MV_HANDLE h) { return PosCommand(h, {0x18}); }

MV_API int MV_Page_SetPageArea(MV_HANDLE h, int x, int y, int width, int height) {
  return PosSetting(h,
                    {kEsc, 'W', Low(x), High(x), Low(y), High(y), Low(width), High(width),
                     Low(height), High(height)},
                    [&](KxPosLayoutState &layout) {
                      layout.pageAreaWidth = width;
                      layout.pageAreaHeight = height;
                    });
}

MV_API int MV_Page_SetPageDrawDirection(MV_HANDLE h, int direction) {
  return PosSetting(h, {kEsc, 'T', Byte(direction)},
                    [&](KxPosLayoutState &layout) { layout.pageDrawDirection = direction; });
}

// Page mode with the text and barcode settings placement assumes.
MV_API int MV_Page_SelectPageModeEx(MV_HANDLE h, int horizontalUnit, int verticalUnit, int x, int y,
                                    int width, int height) {
  return Succeeded([&] {
    return MV_Pos_SetMovementUnit(h, horizontalUnit, verticalUnit) && MV_Page_SelectPageMode(h) &&
           MV_Page_SetPageArea(h, x, y, width, height) && MV_Page_SetPageDrawDirection(h, 0) &&
           MV_Pos_SetTextLineHeight(h, 32) && MV_Pos_SetAsciiTextCharRightSpacing(h, 0) &&
           MV_Pos_SetKanjiTextCharSpacing(h, 0, 0) && MV_Pos_SetTextScale(h, 0, 0) &&
           MV_Pos_SetBarcodeUnitWidth(h, 2) && MV_Pos_SetBarcodeHeight(h, 60) &&
           MV_Pos_SetBarcodeReadableTextPosition(h, 2) &&
           MV_Pos_SetBarcodeReadableTextFontType(h, 0);
  });
}

// Narrow text is measured in the wide characters of the user's locale.
MV_API int MV_Page_DrawText(MV_HANDLE h, int x, int y, const char *text) {
  return DrawItem(
      h,
      [&](const KxPosLayoutState &layout) {
        return text == nullptr ? KxPagePoint{x, y} : PlaceText(layout, x, y, NarrowToWide(text));
      },
      [&] { return MV_Pos_PrintText(h, text); });
}

MV_API int MV_Page_DrawTextInUTF8(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, MV_Pos_PrintTextInUTF8);
}

MV_API int MV_Page_DrawTextInGBK(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, MV_Pos_PrintTextInGBK);
}

MV_API int MV_Page_DrawTextInBIG5(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, MV_Pos_PrintTextInBIG5);
}

MV_API int MV_Page_DrawTextInShiftJIS(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, MV_Pos_PrintTextInShiftJIS);
}

MV_API int MV_Page_DrawTextInEUCKR(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, MV_Pos_PrintTextInEUCKR);
}

MV_API int MV_Page_DrawBarcode(MV_HANDLE h, int x, int y, int symbology, const char *data) {
  return DrawItem(
      h,
      [&](const KxPosLayoutState &layout) { return PlaceBarcode(layout, x, y, symbology, data); },
      [&] { return MV_Pos_PrintBarcode(h, symbology, data); });
}

MV_API int MV_Page_DrawQRCode(MV_HANDLE h, int x, int y, int version, int level, const char *data) {
  return DrawItem(
      h,
      [&](const KxPosLayoutState &layout) {
        return PlaceQrCode(layout, x, y, version, level, data);
      },
      [&] { return MV_Pos_PrintQRCode(h, version, level, data); });
}

MV_API int MV_Page_DrawRect(MV_HANDLE h, int x, int y, int width, int height, int colour) {
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) {
    const KxPagePoint at = PlaceOnPage(handle.posLayout, x, y, {width, height});
    return Rectangle(handle.posPrinter, at.x, at.y, Sum16(at.x, width, -1), Sum16(at.y, height, -1),
                     colour);
  });
}

// The outer rectangle, then the inside cleared: the inner one in the other
// colour, border dots in from every side.
MV_API int MV_Page_DrawBox(MV_HANDLE h, int x, int y, int width, int height, int border,
                           int colour) {
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) {
    const KxPagePoint at = PlaceOnPage(handle.posLayout, x, y, {width, height});
    const int right = Sum16(at.x, width, -1), bottom = Sum16(at.y, height, -1);
    const int inset = Byte(border);
    const int inside = Byte(colour) == 0 ? 1 : 0;
    return Rectangle(handle.posPrinter, at.x, at.y, right, bottom, colour) &&
           Rectangle(handle.posPrinter, Sum16(at.x, inset), Sum16(at.y, inset), right - inset,
                     bottom - inset, inside);
  });
}

MV_API int MV_Page_DrawRasterImageFromData(MV_HANDLE h, int x, int y, int width, int height,
                                           const unsigned char *data, int length, int method) {
  return DrawPicture(h, x, y, [&](KxRaster &raster) {
    return length > 0 && RasterFromDataAtRequestedSize(data, static_cast<size_t>(length), width,
                                                       height, method, raster);
  });
}

MV_API int MV_Page_DrawRasterImageFromFile(MV_HANDLE h, int x, int y, int width, int height,
                                           const char *path, int method) {
  return DrawPicture(h, x, y, [&](KxRaster &raster) {
    return RasterFromFileAtRequestedSize(path, width, height, method, raster);
  });
}

MV_API int MV_Page_DrawRasterImageFromPixels(MV_HANDLE h, int x, int y, const unsigned char *pixels,
                                             int length, int width, int height, int stride,
                                             int format, int method) {
  return DrawPicture(h, x, y, [&](KxRaster &raster) {
    return RasterFromPixels(pixels, length, width, height, stride, format, method, raster);
  });
}

MV_API int MV_BlackMark_EnableBlackMarkMode(MV_HANDLE h) {
  return PosCommand(h, {kUs, kEsc, kUs, 0x80, 4, 5, 6, 0x44});
}

MV_API int MV_BlackMark_DisableBlackMarkMode(MV_HANDLE h) {
  return PosCommand(h, {kUs, kEsc, kUs, 0x80, 4, 5, 6, 0x66});
}

MV_API int MV_BlackMark_SetBlackMarkMaxFindLength(MV_HANDLE h, int length) {
  return PosCommand(h, {kUs, kEsc, kUs, 0x81, 4, 5, 6, Low(length), High(length)});
}

MV_API int MV_BlackMark_FindNextBlackMark(MV_HANDLE h) { return PosCommand(h, {kGs, 0x0C}); }

MV_API int MV_BlackMark_SetBlackMarkPaperPrintPosition(MV_HANDLE h, int distance) {
  return BlackMarkPosition(h, 1, distance);
}

MV_API int MV_BlackMark_SetBlackMarkPaperCutPosition(MV_HANDLE h, int distance) {
  return BlackMarkPosition(h, 2, distance);
}

MV_API int MV_BlackMark_FullCutBlackMarkPaper(MV_HANDLE h) { return PosCommand(h, {kGs, 'V', 0}); }

MV_API int MV_BlackMark_HalfCutBlackMarkPaper(MV_HANDLE h) { return PosCommand(h, {kGs, 'V', 1}); }

}  // extern "C"
