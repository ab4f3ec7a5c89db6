// MV_Pos_ receipt commands: printer state, feeding, cutting, plain text.
// Each is a thin frame over one command of the receipt command table
// (printer/KxPosCommands), written once through the handle's encoder.
#include <string_view>

#include "api/printer_call.h"
#include "printer/KxPosCommands.h"

using namespace morvane;

extern "C" {

// Every PosCommand export builds its command from the arguments as given, and any range check
// belongs to the builder.
MV_API int MV_Pos_ResetPrinter(MV_HANDLE h) { return PosCommand(h, ResetPrinterCommand()); }

MV_API int MV_Pos_SetMultiByteMode(MV_HANDLE h) { return PosCommand(h, MultiByteModeCommand()); }

MV_API int MV_Pos_SetSingleByteMode(MV_HANDLE h) { return PosCommand(h, SingleByteModeCommand()); }

MV_API int MV_Pos_SetMultiByteEncoding(MV_HANDLE h, int encoding) {
  return PosCommand(h, MultiByteEncodingCommand(encoding));
}

MV_API int MV_Pos_SetCharacterSet(MV_HANDLE h, int characterSet) {
  return PosCommand(h, CharacterSetCommand(characterSet));
}

MV_API int MV_Pos_SetCharacterCodepage(MV_HANDLE h, int codepage) {
  return PosCommand(h, CharacterCodepageCommand(codepage));
}

// The movement unit is sent only to the printer; MV_Page_SelectPageModeEx also writes it, as its
// first command.
MV_API int MV_Pos_SetMovementUnit(MV_HANDLE h, int horizontal, int vertical) {
  return PosCommand(h, MovementUnitCommand(horizontal, vertical));
}

MV_API int MV_Pos_SetPrintAreaLeftMargin(MV_HANDLE h, int margin) {
  return PosCommand(h, PrintAreaLeftMarginCommand(margin));
}

MV_API int MV_Pos_SetPrintAreaWidth(MV_HANDLE h, int width) {
  return PosCommand(h, PrintAreaWidthCommand(width));
}

// Absolute and relative positions are separate commands, and page-mode DrawItem uses only the
// absolute ones.
MV_API int MV_Pos_SetHorizontalAbsolutePrintPosition(MV_HANDLE h, int position) {
  return PosCommand(h, HorizontalAbsolutePositionCommand(position));
}

MV_API int MV_Pos_SetHorizontalRelativePrintPosition(MV_HANDLE h, int distance) {
  return PosCommand(h, HorizontalRelativePositionCommand(distance));
}

MV_API int MV_Pos_SetVerticalAbsolutePrintPosition(MV_HANDLE h, int position) {
  return PosCommand(h, VerticalAbsolutePositionCommand(position));
}

MV_API int MV_Pos_SetVerticalRelativePrintPosition(MV_HANDLE h, int distance) {
  return PosCommand(h, VerticalRelativePositionCommand(distance));
}

MV_API int MV_Pos_SetAlignment(MV_HANDLE h, int alignment) {
  return PosCommand(h, AlignmentCommand(alignment));
}

MV_API int MV_Pos_SetTextScale(MV_HANDLE h, int widthScale, int heightScale) {
  // Text scale goes through PosLayoutSetting, unlike the other text settings here, so the scale
  // also reaches the layout record that page placement reads.
  return PosLayoutSetting(h, [&](KxPosPrinter &printer, KxPosLayoutState &layout) {
    return SetTextScale(printer, layout, widthScale, heightScale);
  });
}

MV_API int MV_Pos_SetAsciiTextFontType(MV_HANDLE h, int font) {
  return PosCommand(h, AsciiTextFontTypeCommand(font));
}

MV_API int MV_Pos_SetAsciiTextCharRightSpacing(MV_HANDLE h, int spacing) {
  return PosCommand(h, AsciiTextCharRightSpacingCommand(spacing));
}

MV_API int MV_Pos_SetKanjiTextCharSpacing(MV_HANDLE h, int leftSpacing, int rightSpacing) {
  return PosCommand(h, KanjiTextCharSpacingCommand(leftSpacing, rightSpacing));
}

MV_API int MV_Pos_SetTextLineHeight(MV_HANDLE h, int lineHeight) {
  return PosCommand(h, TextLineHeightCommand(lineHeight));
}

MV_API int MV_Pos_SetTextBold(MV_HANDLE h, int bold) {
  return PosCommand(h, TextBoldCommand(bold));
}

MV_API int MV_Pos_SetTextUnderline(MV_HANDLE h, int underline) {
  // Underline is not a table command: the encoder's own SetTextUnderline writes it and gives the
  // result.
  return WithPrinterHandle(
      h, [&](KxSdkHandle &handle) { return handle.posPrinter.SetTextUnderline(underline); });
}

MV_API int MV_Pos_SetTextUpsideDown(MV_HANDLE h, int upsideDown) {
  return PosCommand(h, TextUpsideDownCommand(upsideDown));
}

MV_API int MV_Pos_SetTextWhiteOnBlack(MV_HANDLE h, int whiteOnBlack) {
  return PosCommand(h, TextWhiteOnBlackCommand(whiteOnBlack));
}

MV_API int MV_Pos_SetTextRotate(MV_HANDLE h, int rotate) {
  return PosCommand(h, TextRotateCommand(rotate));
}

MV_API int MV_Pos_SetBarcodeUnitWidth(MV_HANDLE h, int unitWidth) {
  // The four barcode settings pass the layout record along with the encoder, as
  // MV_Page_SelectPageModeEx does.
  return PosLayoutSetting(h, [&](KxPosPrinter &printer, KxPosLayoutState &layout) {
    return SetBarcodeUnitWidth(printer, layout, unitWidth);
  });
}

MV_API int MV_Pos_SetBarcodeHeight(MV_HANDLE h, int height) {
  return PosLayoutSetting(h, [&](KxPosPrinter &printer, KxPosLayoutState &layout) {
    return SetBarcodeHeight(printer, layout, height);
  });
}

MV_API int MV_Pos_SetBarcodeReadableTextFontType(MV_HANDLE h, int font) {
  return PosLayoutSetting(h, [&](KxPosPrinter &printer, KxPosLayoutState &layout) {
    return SetBarcodeReadableTextFontType(printer, layout, font);
  });
}

MV_API int MV_Pos_SetBarcodeReadableTextPosition(MV_HANDLE h, int position) {
  return PosLayoutSetting(h, [&](KxPosPrinter &printer, KxPosLayoutState &layout) {
    return SetBarcodeReadableTextPosition(printer, layout, position);
  });
}

MV_API int MV_Pos_SetPrintDensity(MV_HANDLE h, int density) {
  return PosCommand(h, PrintDensityCommand(density));
}

MV_API int MV_Pos_SetPrintSpeed(MV_HANDLE h, int speed) {
  return PosCommand(h, PrintSpeedCommand(speed));
}

MV_API int MV_Pos_FeedLine(MV_HANDLE h, int lines) { return PosCommand(h, FeedLineCommand(lines)); }

MV_API int MV_Pos_FeedDot(MV_HANDLE h, int dots) {
  // Dot feeds go through the encoder's FeedDot rather than a single table command.
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) { return handle.posPrinter.FeedDot(dots); });
}

MV_API int MV_Pos_FullCutPaper(MV_HANDLE h) { return PosCommand(h, FullCutPaperCommand()); }

MV_API int MV_Pos_HalfCutPaper(MV_HANDLE h) { return PosCommand(h, HalfCutPaperCommand()); }

MV_API int MV_Pos_FeedAndHalfCutPaper(MV_HANDLE h) {
  return PosCommand(h, FeedAndHalfCutPaperCommand());
}

MV_API int MV_Pos_KickOutDrawer(MV_HANDLE h, int drawer, int onTime, int offTime) {
  // drawer, onTime and offTime go to KickOutDrawerCommand as given.
  return PosCommand(h, KickOutDrawerCommand(drawer, onTime, offTime));
}

MV_API int MV_Pos_Beep(MV_HANDLE h, int count, int durationMs) {
  // count and durationMs are handed to BeepCommand unchanged.
  return PosCommand(h, BeepCommand(count, durationMs));
}

MV_API int MV_Pos_PrintSelfTestPage(MV_HANDLE h) { return PosCommand(h, SelfTestPageCommand()); }

// Text goes out from the caller's memory as it is: no copy, no conversion,
// no line end.
MV_API int MV_Pos_PrintText(MV_HANDLE h, const char *text) {
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) {
    std::string_view bytes;
    // When TextArgument rejects the text, nothing is written.
    return TextArgument(text, bytes) && handle.posPrinter.WriteCommand(bytes);
  });
}

MV_API int MV_Pos_PrintTextInBytes(MV_HANDLE h, const unsigned char *bytes, int length) {
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) {
    std::string_view text;
    // BytesArgument takes the pointer and a signed length, and the view is written only when it
    // accepts them. No terminator is needed because the length bounds the bytes.
    return BytesArgument(bytes, length, text) && handle.posPrinter.WriteCommand(text);
  });
}

}  // extern "C"
