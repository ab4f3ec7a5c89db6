#pragma once
#include <cstdint>
#include <initializer_list>

#include "printer/KxPosLayoutState.h"
#include "printer/KxPosPrinter.h"

namespace morvane {

// A receipt command of fixed form: its bytes, built on the stack.
struct KxFixedCommand {
  static constexpr int kMaxBytes = 16;
  KxFixedCommand(std::initializer_list<uint8_t> list);
  uint8_t bytes[kMaxBytes];
  int32_t count;
};

// The receipt commands of fixed form, one function a command, arguments cut
// to their fields (KxPosCommands.cpp is the table of their bytes).
KxFixedCommand ResetPrinterCommand();
KxFixedCommand MultiByteModeCommand();
KxFixedCommand SingleByteModeCommand();
KxFixedCommand MultiByteEncodingCommand(int encoding);
KxFixedCommand CharacterSetCommand(int characterSet);
KxFixedCommand CharacterCodepageCommand(int codepage);
KxFixedCommand MovementUnitCommand(int horizontal, int vertical);
KxFixedCommand PrintAreaLeftMarginCommand(int margin);
KxFixedCommand PrintAreaWidthCommand(int width);
KxFixedCommand HorizontalAbsolutePositionCommand(int position);
KxFixedCommand HorizontalRelativePositionCommand(int distance);
KxFixedCommand VerticalAbsolutePositionCommand(int position);
KxFixedCommand VerticalRelativePositionCommand(int distance);
KxFixedCommand AlignmentCommand(int alignment);
KxFixedCommand TextScaleCommand(int widthScale, int heightScale);
KxFixedCommand AsciiTextFontTypeCommand(int font);
KxFixedCommand AsciiTextCharRightSpacingCommand(int spacing);
KxFixedCommand KanjiTextCharSpacingCommand(int leftSpacing, int rightSpacing);
KxFixedCommand TextLineHeightCommand(int lineHeight);
KxFixedCommand TextBoldCommand(int bold);
KxFixedCommand TextUpsideDownCommand(int upsideDown);
KxFixedCommand TextWhiteOnBlackCommand(int whiteOnBlack);
KxFixedCommand TextRotateCommand(int rotate);
KxFixedCommand BarcodeUnitWidthCommand(int unitWidth);
KxFixedCommand BarcodeHeightCommand(int height);
KxFixedCommand BarcodeReadableTextFontTypeCommand(int font);
KxFixedCommand BarcodeReadableTextPositionCommand(int position);
KxFixedCommand PrintDensityCommand(int density);
KxFixedCommand PrintSpeedCommand(int speed);
KxFixedCommand FeedLineCommand(int lines);
KxFixedCommand FullCutPaperCommand();
KxFixedCommand HalfCutPaperCommand();
KxFixedCommand FeedAndHalfCutPaperCommand();
KxFixedCommand KickOutDrawerCommand(int drawer, int onTime, int offTime);
KxFixedCommand BeepCommand(int count, int durationMs);
KxFixedCommand SelfTestPageCommand();
// Page mode.
KxFixedCommand SelectPageModeCommand();
KxFixedCommand ExitPageModeCommand();
KxFixedCommand PrintPageCommand();
KxFixedCommand ClearPageCommand();
KxFixedCommand PageAreaCommand(int x, int y, int width, int height);
KxFixedCommand PageDrawDirectionCommand(int direction);
KxFixedCommand PageRectangleCommand(int x1, int y1, int x2, int y2, int colour);
// Black-mark paper.
KxFixedCommand EnableBlackMarkModeCommand();
KxFixedCommand DisableBlackMarkModeCommand();
KxFixedCommand BlackMarkMaxFindLengthCommand(int length);
KxFixedCommand FindNextBlackMarkCommand();
KxFixedCommand BlackMarkPrintPositionCommand(int distance);
KxFixedCommand BlackMarkCutPositionCommand(int distance);
KxFixedCommand FullCutBlackMarkPaperCommand();
KxFixedCommand HalfCutBlackMarkPaperCommand();

// One write of a fixed command; true only when every byte went out.
bool WriteFixed(KxPosPrinter &printer, const KxFixedCommand &command);

// The settings page-mode placement needs: each written, then recorded in the
// layout (the caller's whole argument) once its command went out whole.
bool SetTextScale(KxPosPrinter &printer, KxPosLayoutState &layout, int widthScale, int heightScale);
bool SetBarcodeUnitWidth(KxPosPrinter &printer, KxPosLayoutState &layout, int unitWidth);
bool SetBarcodeHeight(KxPosPrinter &printer, KxPosLayoutState &layout, int height);
bool SetBarcodeReadableTextFontType(KxPosPrinter &printer, KxPosLayoutState &layout, int font);
bool SetBarcodeReadableTextPosition(KxPosPrinter &printer, KxPosLayoutState &layout, int position);
bool SetPageArea(KxPosPrinter &printer, KxPosLayoutState &layout, int x, int y, int width,
                 int height);
bool SetPageDrawDirection(KxPosPrinter &printer, KxPosLayoutState &layout, int direction);

}  // namespace morvane
