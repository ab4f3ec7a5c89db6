// MV_Pos_ receipt commands: printer state, feeding, cutting, plain text.
// Each is one row of the command set: its bytes, written once through the
// handle's receipt encoder.
#include <string_view>

#include "api/printer_call.h"
#include "printer/KxCommandBuilder.h"

using namespace morvane;

extern "C" {

MV_API int MV_Pos_ResetPrinter(MV_HANDLE h) { return PosCommand(h, {kEsc, '@'}); }

MV_API int MV_Pos_SetMultiByteMode(MV_HANDLE h) { return PosCommand(h, {kFs, '&'}); }

MV_API int MV_Pos_SetSingleByteMode(MV_HANDLE h) { return PosCommand(h, {kFs, '.'}); }

MV_API int MV_Pos_SetMultiByteEncoding(MV_HANDLE h, int encoding) {
  return PosCommand(h, {kEsc, '9', Byte(encoding)});
}

MV_API int MV_Pos_SetCharacterSet(MV_HANDLE h, int characterSet) {
  return PosCommand(h, {kEsc, 'R', Byte(characterSet)});
}

MV_API int MV_Pos_SetCharacterCodepage(MV_HANDLE h, int codepage) {
  return PosCommand(h, {kEsc, 't', Byte(codepage)});
}

MV_API int MV_Pos_SetMovementUnit(MV_HANDLE h, int horizontal, int vertical) {
  return PosCommand(h, {kGs, 'P', Byte(horizontal), Byte(vertical)});
}

MV_API int MV_Pos_SetPrintAreaLeftMargin(MV_HANDLE h, int margin) {
  return PosCommand(h, {kGs, 'L', Low(margin), High(margin)});
}

MV_API int MV_Pos_SetPrintAreaWidth(MV_HANDLE h, int width) {
  return PosCommand(h, {kGs, 'W', Low(width), High(width)});
}

MV_API int MV_Pos_SetHorizontalAbsolutePrintPosition(MV_HANDLE h, int position) {
  return PosCommand(h, {kEsc, '$', Low(position), High(position)});
}

// The low 16 bits of a negative distance are its two's complement.
MV_API int MV_Pos_SetHorizontalRelativePrintPosition(MV_HANDLE h, int distance) {
  return PosCommand(h, {kEsc, '\\', Low(distance), High(distance)});
}

MV_API int MV_Pos_SetVerticalAbsolutePrintPosition(MV_HANDLE h, int position) {
  return PosCommand(h, {kGs, '$', Low(position), High(position)});
}

MV_API int MV_Pos_SetVerticalRelativePrintPosition(MV_HANDLE h, int distance) {
  return PosCommand(h, {kGs, '\\', Low(distance), High(distance)});
}

MV_API int MV_Pos_SetAlignment(MV_HANDLE h, int alignment) {
  return PosCommand(h, {kEsc, 'a', Byte(alignment)});
}

// Width in bits 4 to 6, height in bits 0 to 2.
MV_API int MV_Pos_SetTextScale(MV_HANDLE h, int widthScale, int heightScale) {
  const uint8_t scale = static_cast<uint8_t>((widthScale & 7) << 4 | (heightScale & 7));
  return PosSetting(h, {kGs, '!', scale}, [&](KxPosLayoutState &layout) {
    layout.textWidthScale = widthScale;
    layout.textHeightScale = heightScale;
  });
}

MV_API int MV_Pos_SetAsciiTextFontType(MV_HANDLE h, int font) {
  return PosCommand(h, {kEsc, 'M', Byte(font)});
}

MV_API int MV_Pos_SetAsciiTextCharRightSpacing(MV_HANDLE h, int spacing) {
  return PosCommand(h, {kEsc, ' ', Byte(spacing)});
}

MV_API int MV_Pos_SetKanjiTextCharSpacing(MV_HANDLE h, int leftSpacing, int rightSpacing) {
  return PosCommand(h, {kFs, 'S', Byte(leftSpacing), Byte(rightSpacing)});
}

MV_API int MV_Pos_SetTextLineHeight(MV_HANDLE h, int lineHeight) {
  return PosCommand(h, {kEsc, '3', Byte(lineHeight)});
}

MV_API int MV_Pos_SetTextBold(MV_HANDLE h, int bold) {
  return PosCommand(h, {kEsc, 'E', Byte(bold)});
}

MV_API int MV_Pos_SetTextUnderline(MV_HANDLE h, int underline) {
  return WithPrinterHandle(
      h, [&](KxSdkHandle &handle) { return handle.posPrinter.SetTextUnderline(underline); });
}

MV_API int MV_Pos_SetTextUpsideDown(MV_HANDLE h, int upsideDown) {
  return PosCommand(h, {kEsc, '{', Byte(upsideDown)});
}

MV_API int MV_Pos_SetTextWhiteOnBlack(MV_HANDLE h, int whiteOnBlack) {
  return PosCommand(h, {kGs, 'B', Byte(whiteOnBlack)});
}

MV_API int MV_Pos_SetTextRotate(MV_HANDLE h, int rotate) {
  return PosCommand(h, {kEsc, 'V', Byte(rotate)});
}

MV_API int MV_Pos_SetBarcodeUnitWidth(MV_HANDLE h, int unitWidth) {
  return PosSetting(h, {kGs, 'w', Byte(unitWidth)},
                    [&](KxPosLayoutState &layout) { layout.barcodeUnitWidth = unitWidth; });
}

MV_API int MV_Pos_SetBarcodeHeight(MV_HANDLE h, int height) {
  return PosSetting(h, {kGs, 'h', Byte(height)},
                    [&](KxPosLayoutState &layout) { layout.barcodeHeight = height; });
}

MV_API int MV_Pos_SetBarcodeReadableTextFontType(MV_HANDLE h, int font) {
  return PosSetting(h, {kGs, 'f', Byte(font)},
                    [&](KxPosLayoutState &layout) { layout.barcodeReadableTextFontType = font; });
}

MV_API int MV_Pos_SetBarcodeReadableTextPosition(MV_HANDLE h, int position) {
  return PosSetting(h, {kGs, 'H', Byte(position)}, [&](KxPosLayoutState &layout) {
    layout.barcodeReadableTextPosition = position;
  });
}

MV_API int MV_Pos_SetPrintDensity(MV_HANDLE h, int density) {
  return PosCommand(h, {kDc2, '#', Byte(density)});
}

// Two parameter bytes follow the length field.
MV_API int MV_Pos_SetPrintSpeed(MV_HANDLE h, int speed) {
  return PosCommand(h, {kUs, '(', 's', 2, 0, Low(speed), High(speed)});
}

MV_API int MV_Pos_FeedLine(MV_HANDLE h, int lines) {
  return PosCommand(h, {kEsc, 'd', Byte(lines)});
}

MV_API int MV_Pos_FeedDot(MV_HANDLE h, int dots) {
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) { return handle.posPrinter.FeedDot(dots); });
}

MV_API int MV_Pos_FullCutPaper(MV_HANDLE h) { return PosCommand(h, {kEsc, 'i'}); }

MV_API int MV_Pos_HalfCutPaper(MV_HANDLE h) { return PosCommand(h, {kEsc, 'm'}); }

MV_API int MV_Pos_FeedAndHalfCutPaper(MV_HANDLE h) { return PosCommand(h, {kGs, 'V', 'B', 0}); }

MV_API int MV_Pos_KickOutDrawer(MV_HANDLE h, int drawer, int onTime, int offTime) {
  return PosCommand(h, {kEsc, 'p', Byte(drawer), Byte(onTime), Byte(offTime)});
}

// The printer counts the duration in units of 100 ms.
MV_API int MV_Pos_Beep(MV_HANDLE h, int count, int durationMs) {
  return PosCommand(h, {kEsc, 'B', Byte(count), Byte(durationMs / 100)});
}

MV_API int MV_Pos_PrintSelfTestPage(MV_HANDLE h) { return PosCommand(h, {kDc2, 'T'}); }

// Text goes out from the caller's memory as it is: no copy, no conversion,
// no line end.
MV_API int MV_Pos_PrintText(MV_HANDLE h, const char *text) {
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) {
    return text != nullptr && handle.posPrinter.WriteCommand(std::string_view(text));
  });
}

MV_API int MV_Pos_PrintTextInBytes(MV_HANDLE h, const unsigned char *bytes, int length) {
  return WithPrinterHandle(
      h, [&](KxSdkHandle &handle) { return handle.posPrinter.WriteCommand(bytes, length); });
}

}  // extern "C"
