/*
 * Encodes each fixed-form receipt command as a KxFixedCommand value of at most 16 bytes and writes
 * it with a single call. It also pairs the settings that page-mode placement reads with updates to
 * a KxPosLayoutState. Each Set function writes its command first and changes the layout only when
 * that write succeeds, so the layout follows what the printer was sent whole. Two-byte fields go
 * low byte first, except in US ( R, which sends its corners high byte first.
 */
#include "printer/KxPosCommands.h"

#include <algorithm>

#include "printer/KxCommandBuilder.h"

namespace morvane {

// bytes{} zero-fills the array, so the bytes past count are defined. count is the length of the
// list.
KxFixedCommand::KxFixedCommand(std::initializer_list<uint8_t> list)
    : bytes{}, count(static_cast<int32_t>(list.size())) {
  static_assert(kMaxBytes >= 15, "the longest command (US ( R) has 15 bytes");
  std::copy(list.begin(), list.end(), bytes);
}

namespace {

// GS ( F: a black-mark position as a sign and a magnitude.
KxFixedCommand BlackMarkPosition(uint8_t which, int distance) {
  const uint8_t negative = distance < 0 ? 1 : 0;
  // Negating through uint32_t avoids signed overflow. A distance of -5 gives a sign byte of 1 and
  // a magnitude of 5, and INT_MIN gives a magnitude of 0 after the mask.
  const int magnitude =
      negative ? static_cast<int>((0u - static_cast<uint32_t>(distance)) & 0xFFFF) : distance;
  // The length field 4 counts which, the sign byte and the two magnitude bytes.
  return {kGs, '(', 'F', 4, 0, which, negative, Low(magnitude), High(magnitude)};
}

}  // namespace

KxFixedCommand ResetPrinterCommand() { return {kEsc, '@'}; }
KxFixedCommand MultiByteModeCommand() { return {kFs, '&'}; }
KxFixedCommand SingleByteModeCommand() { return {kFs, '.'}; }
KxFixedCommand MultiByteEncodingCommand(int encoding) { return {kEsc, '9', Byte(encoding)}; }
KxFixedCommand CharacterSetCommand(int characterSet) { return {kEsc, 'R', Byte(characterSet)}; }
KxFixedCommand CharacterCodepageCommand(int codepage) { return {kEsc, 't', Byte(codepage)}; }
KxFixedCommand MovementUnitCommand(int horizontal, int vertical) {
  return {kGs, 'P', Byte(horizontal), Byte(vertical)};
}
KxFixedCommand PrintAreaLeftMarginCommand(int margin) {
  return {kGs, 'L', Low(margin), High(margin)};
}
KxFixedCommand PrintAreaWidthCommand(int width) { return {kGs, 'W', Low(width), High(width)}; }
KxFixedCommand HorizontalAbsolutePositionCommand(int position) {
  return {kEsc, '$', Low(position), High(position)};
}
// The low 16 bits of a negative distance are its two's complement.
KxFixedCommand HorizontalRelativePositionCommand(int distance) {
  return {kEsc, '\\', Low(distance), High(distance)};
}
KxFixedCommand VerticalAbsolutePositionCommand(int position) {
  return {kGs, '$', Low(position), High(position)};
}
KxFixedCommand VerticalRelativePositionCommand(int distance) {
  return {kGs, '\\', Low(distance), High(distance)};
}
KxFixedCommand AlignmentCommand(int alignment) { return {kEsc, 'a', Byte(alignment)}; }
// Width in bits 4 to 6, height in bits 0 to 2.
KxFixedCommand TextScaleCommand(int widthScale, int heightScale) {
  // Each scale keeps only its low three bits: width 1 and height 2 give 0x12, and a scale of 8
  // becomes 0.
  return {kGs, '!', static_cast<uint8_t>((widthScale & 7) << 4 | (heightScale & 7))};
}
KxFixedCommand AsciiTextFontTypeCommand(int font) { return {kEsc, 'M', Byte(font)}; }
KxFixedCommand AsciiTextCharRightSpacingCommand(int spacing) { return {kEsc, ' ', Byte(spacing)}; }
KxFixedCommand KanjiTextCharSpacingCommand(int leftSpacing, int rightSpacing) {
  return {kFs, 'S', Byte(leftSpacing), Byte(rightSpacing)};
}
KxFixedCommand TextLineHeightCommand(int lineHeight) { return {kEsc, '3', Byte(lineHeight)}; }
KxFixedCommand TextBoldCommand(int bold) { return {kEsc, 'E', Byte(bold)}; }
KxFixedCommand TextUpsideDownCommand(int upsideDown) { return {kEsc, '{', Byte(upsideDown)}; }
KxFixedCommand TextWhiteOnBlackCommand(int whiteOnBlack) { return {kGs, 'B', Byte(whiteOnBlack)}; }
KxFixedCommand TextRotateCommand(int rotate) { return {kEsc, 'V', Byte(rotate)}; }
KxFixedCommand BarcodeUnitWidthCommand(int unitWidth) { return {kGs, 'w', Byte(unitWidth)}; }
KxFixedCommand BarcodeHeightCommand(int height) { return {kGs, 'h', Byte(height)}; }
KxFixedCommand BarcodeReadableTextFontTypeCommand(int font) { return {kGs, 'f', Byte(font)}; }
KxFixedCommand BarcodeReadableTextPositionCommand(int position) {
  return {kGs, 'H', Byte(position)};
}
KxFixedCommand PrintDensityCommand(int density) { return {kDc2, '#', Byte(density)}; }
// Two parameter bytes follow the length field.
KxFixedCommand PrintSpeedCommand(int speed) {
  return {kUs, '(', 's', 2, 0, Low(speed), High(speed)};
}
KxFixedCommand FeedLineCommand(int lines) { return {kEsc, 'd', Byte(lines)}; }
KxFixedCommand FullCutPaperCommand() { return {kEsc, 'i'}; }
KxFixedCommand HalfCutPaperCommand() { return {kEsc, 'm'}; }
KxFixedCommand FeedAndHalfCutPaperCommand() { return {kGs, 'V', 'B', 0}; }
KxFixedCommand KickOutDrawerCommand(int drawer, int onTime, int offTime) {
  return {kEsc, 'p', Byte(drawer), Byte(onTime), Byte(offTime)};
}
// The printer counts the duration in units of 100 ms.
KxFixedCommand BeepCommand(int count, int durationMs) {
  // Integer division: 250 ms sends 2, and anything under 100 ms sends 0.
  return {kEsc, 'B', Byte(count), Byte(durationMs / 100)};
}
KxFixedCommand SelfTestPageCommand() { return {kDc2, 'T'}; }

KxFixedCommand SelectPageModeCommand() { return {kEsc, 'L'}; }
KxFixedCommand ExitPageModeCommand() { return {kEsc, 'S'}; }
KxFixedCommand PrintPageCommand() { return {kEsc, 0x0C}; }
KxFixedCommand ClearPageCommand() { return {0x18}; }
KxFixedCommand PageAreaCommand(int x, int y, int width, int height) {
  // Origin and size, each two bytes low first, for ten bytes of parameters in all.
  return {kEsc,    'W',        Low(x),      High(x),     Low(y),
          High(y), Low(width), High(width), Low(height), High(height)};
}
KxFixedCommand PageDrawDirectionCommand(int direction) { return {kEsc, 'T', Byte(direction)}; }
// US ( R: a rectangle of page mode, its corners big-endian.
KxFixedCommand PageRectangleCommand(int x1, int y1, int x2, int y2, int colour) {
  // The length field 10 counts the eight corner bytes, the colour byte and the final 1.
  return {kUs,     '(',      'R',     10,       0,       High(x1),     Low(x1), High(y1),
          Low(y1), High(x2), Low(x2), High(y2), Low(y2), Byte(colour), 1};
}

KxFixedCommand EnableBlackMarkModeCommand() { return {kUs, kEsc, kUs, 0x80, 4, 5, 6, 0x44}; }
// Same bytes as EnableBlackMarkModeCommand except the last one.
KxFixedCommand DisableBlackMarkModeCommand() { return {kUs, kEsc, kUs, 0x80, 4, 5, 6, 0x66}; }
KxFixedCommand BlackMarkMaxFindLengthCommand(int length) {
  // Same prefix as the mode commands, with 0x81 in place of 0x80, followed by the length low byte
  // first.
  return {kUs, kEsc, kUs, 0x81, 4, 5, 6, Low(length), High(length)};
}
KxFixedCommand FindNextBlackMarkCommand() { return {kGs, 0x0C}; }
KxFixedCommand BlackMarkPrintPositionCommand(int distance) {
  // Selector 1 picks the print position; BlackMarkCutPositionCommand sends 2.
  return BlackMarkPosition(1, distance);
}
KxFixedCommand BlackMarkCutPositionCommand(int distance) { return BlackMarkPosition(2, distance); }
KxFixedCommand FullCutBlackMarkPaperCommand() { return {kGs, 'V', 0}; }
KxFixedCommand HalfCutBlackMarkPaperCommand() { return {kGs, 'V', 1}; }

bool WriteFixed(KxPosPrinter &printer, const KxFixedCommand &command) {
  // Sends exactly count bytes, so the zero tail of the array never goes out.
  return printer.WriteCommand(command.bytes, command.count);
}

namespace {

// A setting's command, then its record once the command went out whole.
template <typename Record>
bool Recorded(KxPosPrinter &printer, const KxFixedCommand &command, Record record) {
  // On a failed write the layout is left as it was, so later placement still measures with the
  // last setting the printer received whole.
  if (!WriteFixed(printer, command)) return false;
  record();
  return true;
}

}  // namespace

bool SetTextScale(KxPosPrinter &printer, KxPosLayoutState &layout, int widthScale,
                  int heightScale) {
  // MeasureText adds one to each recorded scale, so a scale of 0 measures at the plain cell size.
  return Recorded(printer, TextScaleCommand(widthScale, heightScale), [&] {
    layout.textWidthScale = widthScale;
    layout.textHeightScale = heightScale;
  });
}

bool SetBarcodeUnitWidth(KxPosPrinter &printer, KxPosLayoutState &layout, int unitWidth) {
  // MeasureBarcode and MeasureQrCode multiply their module counts by this width.
  return Recorded(printer, BarcodeUnitWidthCommand(unitWidth),
                  [&] { layout.barcodeUnitWidth = unitWidth; });
}

bool SetBarcodeHeight(KxPosPrinter &printer, KxPosLayoutState &layout, int height) {
  // MeasureBarcode adds to this height the readable text lines that the position setting asks for.
  return Recorded(printer, BarcodeHeightCommand(height), [&] { layout.barcodeHeight = height; });
}

bool SetBarcodeReadableTextFontType(KxPosPrinter &printer, KxPosLayoutState &layout, int font) {
  // Any nonzero font makes placement measure the readable text as 18 dots tall instead of 24.
  return Recorded(printer, BarcodeReadableTextFontTypeCommand(font),
                  [&] { layout.barcodeReadableTextFontType = font; });
}

bool SetBarcodeReadableTextPosition(KxPosPrinter &printer, KxPosLayoutState &layout, int position) {
  // Placement reads only bits 0 and 1. Bit 0 adds the readable text's height to the drop in
  // PlaceBarcode.
  return Recorded(printer, BarcodeReadableTextPositionCommand(position),
                  [&] { layout.barcodeReadableTextPosition = position; });
}

bool SetPageArea(KxPosPrinter &printer, KxPosLayoutState &layout, int x, int y, int width,
                 int height) {
  // Only width and height are recorded, because placement aligns within the area's extent and
  // never reads its origin.
  return Recorded(printer, PageAreaCommand(x, y, width, height), [&] {
    layout.pageAreaWidth = width;
    layout.pageAreaHeight = height;
  });
}

bool SetPageDrawDirection(KxPosPrinter &printer, KxPosLayoutState &layout, int direction) {
  // Directions 1 and 3 make PlaceOnPage align x along the area's height. Any value outside 0 to 3
  // leaves only start alignment.
  return Recorded(printer, PageDrawDirectionCommand(direction),
                  [&] { layout.pageDrawDirection = direction; });
}

}  // namespace morvane
