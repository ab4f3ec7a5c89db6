// Every command a host of this printer family sends, with its name and the
// rule that gives its length from its first bytes.
#pragma once

#include "core/bytes.h"

#include <cstddef>

namespace mvsim {

enum class PrinterCommand {
  // Status conversation.
  kRealTimeStatus,
  kClearBuffer,
  kClearError,
  kPrintResult,
  kChallenge,
  kHardwareSettings,
  // Receipt state, feeds and cuts.
  kReset,
  kMultiByteMode,
  kSingleByteMode,
  kMultiByteEncoding,
  kCharacterSet,
  kCodepage,
  kMovementUnit,
  kLeftMargin,
  kAreaWidth,
  kAbsoluteX,
  kRelativeX,
  kAbsoluteY,
  kRelativeY,
  kAlignment,
  kScale,
  kFont,
  kRightSpacing,
  kKanjiSpacing,
  kLineHeight,
  kBold,
  kUnderline,
  kKanjiUnderline,
  kUpsideDown,
  kWhiteOnBlack,
  kRotate,
  kBarcodeUnit,
  kBarcodeHeight,
  kBarcodeTextFont,
  kBarcodeTextPosition,
  kDensity,
  kSpeed,
  kFeedLines,
  kFeedDots,
  kFullCut,
  kHalfCut,
  kFeedAndCut,
  kDrawer,
  kBeep,
  kSelfTest,
  // Receipt graphics.
  kBarcode,
  kSymbolFunction,
  kDoubleQr,
  kRules,
  kRasterBand,
  kRunLengthRow,
  kJbigBand,
  // Label mode.
  kLabelMode,
  kCalibrate,
  kFeedLabel,
  kLabelPage,
  kLabelPrint,
  kLabelText,
  kLabelBarcode,
  kLabelQr,
  kLabelPdf417,
  kLabelLine,
  kLabelRect,
  kLabelBox,
  kLabelImage,
  kLabelJbigImage,
  // Page mode and black mark.
  kPageMode,
  kStandardMode,
  kPrintPage,
  kClearPage,
  kPageArea,
  kPageDirection,
  kPageRect,
  kBlackMarkMode,
  kBlackMarkLength,
  kNextBlackMark,
  kBlackMarkPosition,
  kBlackMarkCut,
  // ESC/POS of common thermal receipt printers, as other programs send it.
  kPrintMode,
  kDoubleStrike,
  kDefaultLineHeight,
  kTabStops,
  kReverseFeed,
  kBitImage,
  kGraphics,
  kDefineDownloaded,
  kPrintDownloaded,
  kPrintNvImage,
  kKanjiPrintMode,
  kPulse,
  kRealTimeRequest,
  kRealTimePulse,
  kTransmitStatus,
  kPrinterId,
  kAutomaticStatus,
  // Settings that change nothing drawn, skipped by their length: panel
  // keys, sensors, peripheral, smoothing, user characters and the like.
  kNoDrawing,
  // ESC (, GS (, FS ( and US ( functions no one here knows.
  kUnknownFunction,
};

struct CommandForm {
  PrinterCommand id;
  const char *name;
  Bytes prefix;
  // The whole length from the bytes so far, or kNeedMore.
  size_t (*length)(const Bytes &);
  // No limit but the reader's.
  static constexpr size_t kUnbounded = static_cast<size_t>(-1);
};

constexpr size_t kNeedMore = 0;

// Parameter fields of a command: 16 bits least significant byte first
// (signed as two's complement), or most significant first.
inline int u16(const Bytes &c, size_t at) { return c[at] | c[at + 1] << 8; }
inline int s16(const Bytes &c, size_t at) { return static_cast<int16_t>(u16(c, at)); }
inline int u16_big(const Bytes &c, size_t at) { return c[at] << 8 | c[at + 1]; }

// The first byte of every command (and of update packets).
bool may_start_command(uint8_t byte);

struct Match {
  const CommandForm *form = nullptr;  // null: not (or not yet) a command
  bool need_more = false;
};
Match match_command(const Bytes &pending);

}  // namespace mvsim
