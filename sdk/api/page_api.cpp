// MV_Page_ page mode and MV_BlackMark_ black-mark paper, all through the
// handle's receipt encoder. Page items are placed on the host from the
// layout record, then positioned and printed by the encoders, under the one
// handle reference the export holds. An item made of several writes
// succeeds only when every write did, and stops at the first that failed;
// what went before it stays sent.
#include <string_view>
#include <vector>

#include "api/printer_call.h"
#include "imaging/KxRasterConvert.h"
#include "platform/wide_text.h"
#include "printer/KxCommandBuilder.h"
#include "printer/KxPagePlacement.h"
#include "printer/KxPosBarcodes.h"
#include "printer/KxPosCommands.h"
#include "printer/KxPosGraphics.h"
#include "printer/KxTextEncoding.h"

using namespace morvane;

namespace {

// Horizontal is written first, then vertical. When the horizontal write fails, the vertical
// command is not written and the result is false.
bool Position(KxPosPrinter &printer, KxPagePoint at) {
  return WriteFixed(printer, HorizontalAbsolutePositionCommand(at.x)) &&
         WriteFixed(printer, VerticalAbsolutePositionCommand(at.y));
}

// An item put where `place` finds for it, then printed by `print`.
template <typename Place, typename Print>
int DrawItem(MV_HANDLE h, Place place, Print print, const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      h,
      [&](KxSdkHandle &handle) {
        // place() runs before any write, as Position's argument. `print` runs only when both
        // position commands were written.
        return Position(handle.posPrinter, place(handle.posLayout)) && print(handle.posPrinter);
      },
      name);
}

// Text that cannot be measured (there is none) goes where it was asked to.
int DrawTextIn(MV_HANDLE h, int x, int y, const MV_WCHAR *text, const char *encoding,
               const char *name = __builtin_FUNCTION()) {
  // `name` is passed down so that DrawItem records the export that failed, not DrawTextIn.
  return DrawItem(
      h,
      [&](const KxPosLayoutState &layout) {
        // A null text skips PlaceText and is handed to PrintTextIn as it is.
        return text == nullptr ? KxPagePoint{x, y} : PlaceText(layout, x, y, text);
      },
      [&](KxPosPrinter &printer) { return printer.PrintTextIn(text, encoding); }, name);
}

// A symbol built by `build` from the caller's data and written once, after
// its position.
template <typename Build>
auto Symbol(const char *data, Build build) {
  // The lambda keeps the caller's pointer, not a copy of the text. It runs inside the same export
  // call, while that pointer still belongs to the caller.
  return [data, build](KxPosPrinter &printer) {
    std::string_view bytes;
    // This runs after the position was written. Text that TextArgument rejects therefore leaves
    // the position commands sent and no symbol.
    return TextArgument(data, bytes) &&
           printer.WriteBuilt([&](std::vector<uint8_t> &command) { return build(bytes, command); });
  };
}

// A picture converted by `convert` and stored whole before anything is
// sent, so that one which cannot be made sends nothing.
template <typename Convert>
int DrawPicture(MV_HANDLE h, int x, int y, Convert convert,
                const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      h,
      [&](KxSdkHandle &handle) {
        // Both raster and command are made before the first write. Placement uses the converted
        // raster's own width and height.
        KxRaster raster;
        std::vector<uint8_t> command;
        if (!convert(raster) || !StoredGraphicsCommand(raster, command)) return false;
        // The stored-graphics command was built in full above, so a failure here comes from the
        // position writes or the one write of that command.
        return Position(handle.posPrinter,
                        PlacePicture(handle.posLayout, x, y, {raster.width, raster.height})) &&
               handle.posPrinter.WriteCommand(command);
      },
      name);
}

}  // namespace

extern "C" {

// Unlike the area and direction exports below, these page-mode commands pass no layout record.
MV_API int MV_Page_SelectPageMode(MV_HANDLE h) { return PosCommand(h, SelectPageModeCommand()); }

MV_API int MV_Page_ExitPageMode(MV_HANDLE h) { return PosCommand(h, ExitPageModeCommand()); }

MV_API int MV_Page_PrintPage(MV_HANDLE h) { return PosCommand(h, PrintPageCommand()); }

MV_API int MV_Page_ClearPage(MV_HANDLE h) { return PosCommand(h, ClearPageCommand()); }

MV_API int MV_Page_SetPageArea(MV_HANDLE h, int x, int y, int width, int height) {
  // PosLayoutSetting hands over both the encoder and a writable layout record, so SetPageArea can
  // keep the area that the Place functions read later.
  return PosLayoutSetting(h, [&](KxPosPrinter &printer, KxPosLayoutState &layout) {
    return SetPageArea(printer, layout, x, y, width, height);
  });
}

MV_API int MV_Page_SetPageDrawDirection(MV_HANDLE h, int direction) {
  return PosLayoutSetting(h, [&](KxPosPrinter &printer, KxPosLayoutState &layout) {
    // Direction is given the layout record as well as the encoder, like the page area.
    return SetPageDrawDirection(printer, layout, direction);
  });
}

// Page mode with the text and barcode settings placement assumes.
MV_API int MV_Page_SelectPageModeEx(MV_HANDLE h, int horizontalUnit, int verticalUnit, int x, int y,
                                    int width, int height) {
  return PosLayoutSetting(h, [&](KxPosPrinter &printer, KxPosLayoutState &layout) {
    // The movement unit is written before page mode is selected, and direction 0 follows the area.
    // Line height 32 and the zero character spacings are plain writes that no layout record
    // receives. Scale 0,0, barcode unit width 2, height 60, readable text position 2 and font 0 go
    // through the layout record.
    return WriteFixed(printer, MovementUnitCommand(horizontalUnit, verticalUnit)) &&
           WriteFixed(printer, SelectPageModeCommand()) &&
           SetPageArea(printer, layout, x, y, width, height) &&
           SetPageDrawDirection(printer, layout, 0) &&
           WriteFixed(printer, TextLineHeightCommand(32)) &&
           WriteFixed(printer, AsciiTextCharRightSpacingCommand(0)) &&
           WriteFixed(printer, KanjiTextCharSpacingCommand(0, 0)) &&
           SetTextScale(printer, layout, 0, 0) && SetBarcodeUnitWidth(printer, layout, 2) &&
           SetBarcodeHeight(printer, layout, 60) &&
           SetBarcodeReadableTextPosition(printer, layout, 2) &&
           SetBarcodeReadableTextFontType(printer, layout, 0);
  });
}

// Narrow text is measured in the wide characters of the user's locale.
MV_API int MV_Page_DrawText(MV_HANDLE h, int x, int y, const char *text) {
  return DrawItem(
      h,
      [&](const KxPosLayoutState &layout) {
        // Only the measurement is converted: PlaceText sees NarrowToWide(text), while the printer
        // receives the caller's original bytes.
        return text == nullptr ? KxPagePoint{x, y} : PlaceText(layout, x, y, NarrowToWide(text));
      },
      [&](KxPosPrinter &printer) {
        std::string_view bytes;
        // Unlike DrawTextIn, no encoding is applied; TextArgument decides what a null text does.
        return TextArgument(text, bytes) && printer.WriteCommand(bytes);
      });
}

MV_API int MV_Page_DrawTextInUTF8(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  // These exports differ only in the encoding constant. The default name argument records which
  // one failed.
  return DrawTextIn(h, x, y, text, kEncodingUtf8);
}

MV_API int MV_Page_DrawTextInGBK(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, kEncodingGbk);
}

MV_API int MV_Page_DrawTextInBIG5(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, kEncodingBig5);
}

MV_API int MV_Page_DrawTextInShiftJIS(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, kEncodingShiftJis);
}

MV_API int MV_Page_DrawTextInEUCKR(MV_HANDLE h, int x, int y, const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, text, kEncodingEucKr);
}

MV_API int MV_Page_DrawBarcode(MV_HANDLE h, int x, int y, int symbology, const char *data) {
  // PlaceBarcode receives `data` before TextArgument has looked at it. The same symbology drives
  // both the placement and BarcodeCommand.
  return DrawItem(
      h,
      [&](const KxPosLayoutState &layout) { return PlaceBarcode(layout, x, y, symbology, data); },
      Symbol(data, [&](std::string_view bytes, std::vector<uint8_t> &command) {
        return BarcodeCommand(symbology, bytes, command);
      }));
}

MV_API int MV_Page_DrawQRCode(MV_HANDLE h, int x, int y, int version, int level, const char *data) {
  return DrawItem(
      h,
      [&](const KxPosLayoutState &layout) {
        // version and level go to both PlaceQrCode and QrCodeCommand, so placement and the symbol
        // use the same values.
        return PlaceQrCode(layout, x, y, version, level, data);
      },
      Symbol(data, [&](std::string_view bytes, std::vector<uint8_t> &command) {
        return QrCodeCommand(version, level, bytes, command);
      }));
}

MV_API int MV_Page_DrawRect(MV_HANDLE h, int x, int y, int width, int height, int colour) {
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) {
    // No measurement is needed, because the caller's width and height are the rectangle's size.
    // The far corner is inclusive (at.x + width - 1 through Sum16), so at.x 10 with width 100
    // gives 109.
    const KxPagePoint at = PlaceOnPage(handle.posLayout, x, y, {width, height});
    return WriteFixed(handle.posPrinter, PageRectangleCommand(at.x, at.y, Sum16(at.x, width, -1),
                                                              Sum16(at.y, height, -1), colour));
  });
}

// The outer rectangle, then the inside cleared: the inner one in the other
// colour, border dots in from every side.
MV_API int MV_Page_DrawBox(MV_HANDLE h, int x, int y, int width, int height, int border,
                           int colour) {
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) {
    // Example: placed at 0,0 with width 100, height 50 and border 3, the outer rectangle runs from
    // 0,0 to 99,49 and the inner one from 3,3 to 96,46.
    const KxPagePoint at = PlaceOnPage(handle.posLayout, x, y, {width, height});
    const int right = Sum16(at.x, width, -1), bottom = Sum16(at.y, height, -1);
    const int inset = Byte(border);
    // When Byte(colour) is 0 the inner rectangle uses colour 1; for every other value it uses 0.
    const int inside = Byte(colour) == 0 ? 1 : 0;
    // The inner rectangle is written only after the outer one succeeded.
    return WriteFixed(handle.posPrinter, PageRectangleCommand(at.x, at.y, right, bottom, colour)) &&
           WriteFixed(handle.posPrinter,
                      PageRectangleCommand(Sum16(at.x, inset), Sum16(at.y, inset), right - inset,
                                           bottom - inset, inside));
  });
}

MV_API int MV_Page_DrawRasterImageFromData(MV_HANDLE h, int x, int y, int width, int height,
                                           const unsigned char *data, int length, int method) {
  return DrawPicture(h, x, y, [&](KxRaster &raster) {
    // A length of 0 or below fails before `data` is read. The cast to size_t happens only for
    // positive lengths.
    return length > 0 && RasterFromDataAtRequestedSize(data, static_cast<size_t>(length), width,
                                                       height, method, raster);
  });
}

MV_API int MV_Page_DrawRasterImageFromFile(MV_HANDLE h, int x, int y, int width, int height,
                                           const char *path, int method) {
  return DrawPicture(h, x, y, [&](KxRaster &raster) {
    // The path and the requested size go to the converter unchanged. A file that cannot be
    // converted sends nothing, since DrawPicture builds everything first.
    return RasterFromFileAtRequestedSize(path, width, height, method, raster);
  });
}

MV_API int MV_Page_DrawRasterImageFromPixels(MV_HANDLE h, int x, int y, const unsigned char *pixels,
                                             int length, int width, int height, int stride,
                                             int format, int method) {
  return DrawPicture(h, x, y, [&](KxRaster &raster) {
    // The pixel buffer's length, stride and format are passed to RasterFromPixels, and this export
    // adds no check of its own.
    return RasterFromPixels(pixels, length, width, height, stride, format, method, raster);
  });
}

MV_API int MV_BlackMark_EnableBlackMarkMode(MV_HANDLE h) {
  // Each black-mark export is a single PosCommand write. Its length or distance goes to the
  // command builder as given.
  return PosCommand(h, EnableBlackMarkModeCommand());
}

MV_API int MV_BlackMark_DisableBlackMarkMode(MV_HANDLE h) {
  return PosCommand(h, DisableBlackMarkModeCommand());
}

MV_API int MV_BlackMark_SetBlackMarkMaxFindLength(MV_HANDLE h, int length) {
  return PosCommand(h, BlackMarkMaxFindLengthCommand(length));
}

MV_API int MV_BlackMark_FindNextBlackMark(MV_HANDLE h) {
  return PosCommand(h, FindNextBlackMarkCommand());
}

MV_API int MV_BlackMark_SetBlackMarkPaperPrintPosition(MV_HANDLE h, int distance) {
  return PosCommand(h, BlackMarkPrintPositionCommand(distance));
}

MV_API int MV_BlackMark_SetBlackMarkPaperCutPosition(MV_HANDLE h, int distance) {
  return PosCommand(h, BlackMarkCutPositionCommand(distance));
}

MV_API int MV_BlackMark_FullCutBlackMarkPaper(MV_HANDLE h) {
  // These cuts use their own black-mark commands, separate from MV_Pos_FullCutPaper and
  // MV_Pos_HalfCutPaper.
  return PosCommand(h, FullCutBlackMarkPaperCommand());
}

MV_API int MV_BlackMark_HalfCutBlackMarkPaper(MV_HANDLE h) {
  return PosCommand(h, HalfCutBlackMarkPaperCommand());
}

}  // extern "C"
