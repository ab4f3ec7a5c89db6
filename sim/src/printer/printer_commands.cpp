#include "printer/printer_commands.h"

#include "update/packet.h"

#include <algorithm>
#include <vector>

namespace mvsim {

namespace {

template <size_t N>
size_t fixed(const Bytes &) {
  return N;
}

size_t u32(const Bytes &p, size_t at) {
  return static_cast<size_t>(u16(p, at)) | static_cast<size_t>(u16(p, at + 2)) << 16;
}

// xx ( x pL pH and pL + 256 pH parameter bytes.
size_t prefixed(const Bytes &p) { return p.size() < 5 ? kNeedMore : 5 + u16(p, 3); }

// 1F 53, mask and zeros, then a count of value bytes at byte 10, the values
// and their check byte.
size_t hardware_settings(const Bytes &p) { return p.size() < 11 ? kNeedMore : 12 + p[10]; }

// GS V m: m 0 and 1 cut at the black mark (3 bytes); 41 and 42 feed first
// and take a feed count.
size_t feed_and_cut(const Bytes &p) { return p.size() < 3 ? kNeedMore : p[2] >= 0x41 ? 4 : 3; }

// Data that ends with a zero byte after a fixed header, at most `Limit`
// bytes in all: a printer stops reading there, so a missing zero swallows no
// more than that. The rule is asked at every byte, so the first zero is the
// last byte.
template <size_t Header, size_t Limit>
size_t zero_ended(const Bytes &p) {
  if (p.size() > Header && (p.back() == 0 || p.size() >= Limit)) return p.size();
  return kNeedMore;
}

// GS k m: m 0 to 6 data and a zero; m 65 to 73 n and n data bytes; the
// family's QR code (m = 61) GS k 61 v r nL nH data. The family takes m 0 to
// 8 with a count too (its SDK passes the number through): the data of m 0
// to 6 are printable characters, so a first byte below 20 is that count.
size_t barcode(const Bytes &p) {
  if (p.size() < 4) return kNeedMore;
  if (p[2] <= 6 && p[3] >= 0x20) return zero_ended<3, 3 + 256>(p);
  if (p[2] == 0x61) return p.size() < 7 ? kNeedMore : 7 + u16(p, 5);
  return 4 + p[3];
}

// ESC * m nL nH: n columns of one byte (m 0, 1) or three (m 32, 33).
size_t bit_image(const Bytes &p) {
  if (p.size() < 5) return kNeedMore;
  return 5 + static_cast<size_t>(u16(p, 3)) * (p[2] >= 32 ? 3 : 1);
}

// GS * x y: x * 8 columns of y bytes.
size_t define_downloaded(const Bytes &p) {
  return p.size() < 4 ? kNeedMore : 4 + static_cast<size_t>(p[2]) * p[3] * 8;
}

// DLE DC4 fn: fn 1 and 2 take two bytes more, 7 one, 8 seven.
size_t real_time_request(const Bytes &p) {
  if (p.size() < 3) return kNeedMore;
  switch (p[2]) {
    case 1:
    case 2: return 5;
    case 7: return 4;
    case 8: return 10;
    default: return 3;
  }
}

// ESC & y c1 c2, then per character from c1 to c2 its width x and x * y
// bytes.
size_t user_characters(const Bytes &p) {
  if (p.size() < 5) return kNeedMore;
  size_t at = 5;
  for (int c = p[3]; c <= p[4]; ++c) {
    if (p.size() <= at) return kNeedMore;
    at += 1 + static_cast<size_t>(p[at]) * p[2];
  }
  return at;
}

// GS ( L and GS 8 L (functions of graphics) are prefixed and long-prefixed.

// 1F 51 02 p1 p2(2) len1(2, big-endian) p4 p3 data1 p6(2) len2(2) p8 p7 data2.
size_t double_qr(const Bytes &p) {
  if (p.size() < 10) return kNeedMore;
  const size_t second = 10 + u16_big(p, 6);
  return p.size() < second + 6 ? kNeedMore : second + 6 + u16_big(p, second + 2);
}

size_t rules(const Bytes &p) { return p.size() < 3 ? kNeedMore : 3 + 4 * size_t{p[2]}; }

// GS v 0 m xL xH yL yH, x bytes per row, y rows.
size_t raster_band(const Bytes &p) {
  return p.size() < 8 ? kNeedMore : 8 + static_cast<size_t>(u16(p, 4)) * u16(p, 6);
}

// GS 8 x p1..p4 and p bytes.
size_t long_prefixed(const Bytes &p) { return p.size() < 7 ? kNeedMore : 7 + u32(p, 3); }

// Label items whose data ends with a zero byte after a fixed header.
template <size_t Header>
size_t zero_terminated(const Bytes &p) {
  return zero_ended<Header, CommandForm::kUnbounded>(p);
}

// 1A 21 01 x y W h 00 00 and W / 8 bytes per row.
size_t label_image(const Bytes &p) {
  return p.size() < 11 ? kNeedMore : 13 + static_cast<size_t>(u16(p, 7) + 7) / 8 * u16(p, 9);
}
// 1A 21 FF x y W h, a 32-bit length and the image entity.
size_t label_jbig_image(const Bytes &p) { return p.size() < 15 ? kNeedMore : 15 + u32(p, 11); }

// The table is searched in order: longer prefixes before the families they
// belong to.
const std::vector<CommandForm> &table() {
  using C = PrinterCommand;
  static const std::vector<CommandForm> forms = {
      {C::kRealTimeStatus, "DLE EOT", {0x10, 0x04}, fixed<3>},
      {C::kClearBuffer, "DLE ENQ FF", {0x10, 0x05, 0xFF}, fixed<5>},
      // Its 61 zero bytes follow as data.
      {C::kClearError, "DLE ENQ 1", {0x10, 0x05, 0x01}, fixed<3>},
      {C::kPrintResult, "GS ( H", {0x1D, 0x28, 0x48}, prefixed},
      {C::kChallenge, "US ( c", {0x1F, 0x28, 0x63}, prefixed},
      {C::kHardwareSettings, "US S", {0x1F, 0x53}, hardware_settings},
      {C::kReset, "ESC @", {0x1B, 0x40}, fixed<2>},
      {C::kMultiByteMode, "FS &", {0x1C, 0x26}, fixed<2>},
      {C::kSingleByteMode, "FS .", {0x1C, 0x2E}, fixed<2>},
      {C::kMultiByteEncoding, "ESC 9", {0x1B, 0x39}, fixed<3>},
      {C::kCharacterSet, "ESC R", {0x1B, 0x52}, fixed<3>},
      {C::kCodepage, "ESC t", {0x1B, 0x74}, fixed<3>},
      {C::kMovementUnit, "GS P", {0x1D, 0x50}, fixed<4>},
      {C::kLeftMargin, "GS L", {0x1D, 0x4C}, fixed<4>},
      {C::kAreaWidth, "GS W", {0x1D, 0x57}, fixed<4>},
      {C::kAbsoluteX, "ESC $", {0x1B, 0x24}, fixed<4>},
      {C::kRelativeX, "ESC \\", {0x1B, 0x5C}, fixed<4>},
      {C::kAbsoluteY, "GS $", {0x1D, 0x24}, fixed<4>},
      {C::kRelativeY, "GS \\", {0x1D, 0x5C}, fixed<4>},
      {C::kAlignment, "ESC a", {0x1B, 0x61}, fixed<3>},
      {C::kScale, "GS !", {0x1D, 0x21}, fixed<3>},
      {C::kFont, "ESC M", {0x1B, 0x4D}, fixed<3>},
      {C::kRightSpacing, "ESC SP", {0x1B, 0x20}, fixed<3>},
      {C::kKanjiSpacing, "FS S", {0x1C, 0x53}, fixed<4>},
      {C::kLineHeight, "ESC 3", {0x1B, 0x33}, fixed<3>},
      {C::kBold, "ESC E", {0x1B, 0x45}, fixed<3>},
      {C::kUnderline, "ESC -", {0x1B, 0x2D}, fixed<3>},
      {C::kKanjiUnderline, "FS -", {0x1C, 0x2D}, fixed<3>},
      {C::kUpsideDown, "ESC {", {0x1B, 0x7B}, fixed<3>},
      {C::kWhiteOnBlack, "GS B", {0x1D, 0x42}, fixed<3>},
      {C::kRotate, "ESC V", {0x1B, 0x56}, fixed<3>},
      {C::kBarcodeUnit, "GS w", {0x1D, 0x77}, fixed<3>},
      {C::kBarcodeHeight, "GS h", {0x1D, 0x68}, fixed<3>},
      {C::kBarcodeTextFont, "GS f", {0x1D, 0x66}, fixed<3>},
      {C::kBarcodeTextPosition, "GS H", {0x1D, 0x48}, fixed<3>},
      {C::kDensity, "DC2 #", {0x12, 0x23}, fixed<3>},
      {C::kSpeed, "US ( s", {0x1F, 0x28, 0x73}, prefixed},
      {C::kFeedLines, "ESC d", {0x1B, 0x64}, fixed<3>},
      {C::kFeedDots, "ESC J", {0x1B, 0x4A}, fixed<3>},
      {C::kFullCut, "ESC i", {0x1B, 0x69}, fixed<2>},
      {C::kHalfCut, "ESC m", {0x1B, 0x6D}, fixed<2>},
      {C::kBlackMarkCut, "GS V 0", {0x1D, 0x56, 0x00}, fixed<3>},
      {C::kBlackMarkCut, "GS V 1", {0x1D, 0x56, 0x01}, fixed<3>},
      {C::kFeedAndCut, "GS V", {0x1D, 0x56}, feed_and_cut},
      {C::kDrawer, "ESC p", {0x1B, 0x70}, fixed<5>},
      {C::kBeep, "ESC B", {0x1B, 0x42}, fixed<4>},
      {C::kSelfTest, "DC2 T", {0x12, 0x54}, fixed<2>},
      {C::kBarcode, "GS k", {0x1D, 0x6B}, barcode},
      {C::kSymbolFunction, "GS ( k", {0x1D, 0x28, 0x6B}, prefixed},
      {C::kDoubleQr, "US Q", {0x1F, 0x51, 0x02}, double_qr},
      {C::kRules, "GS '", {0x1D, 0x27}, rules},
      {C::kRasterBand, "GS v 0", {0x1D, 0x76, 0x30}, raster_band},
      {C::kRunLengthRow, "US ( P", {0x1F, 0x28, 0x50}, prefixed},
      {C::kJbigBand, "US ( J", {0x1F, 0x28, 0x4A}, prefixed},
      {C::kGraphics, "GS 8 L", {0x1D, 0x38, 0x4C}, long_prefixed},
      {C::kGraphics, "GS ( L", {0x1D, 0x28, 0x4C}, prefixed},
      {C::kLabelMode, "US ( L", {0x1F, 0x28, 0x4C}, prefixed},
      {C::kCalibrate, "US c", {0x1F, 0x63}, fixed<2>},
      {C::kFeedLabel, "SUB FF", {0x1A, 0x0C}, fixed<3>},
      {C::kLabelPage, "SUB [", {0x1A, 0x5B, 0x01}, fixed<12>},
      {C::kLabelPrint, "SUB O", {0x1A, 0x4F, 0x01}, fixed<4>},
      {C::kLabelText, "SUB T", {0x1A, 0x54, 0x01}, zero_terminated<11>},
      {C::kLabelBarcode, "SUB 0", {0x1A, 0x30, 0x00}, zero_terminated<11>},
      {C::kLabelQr, "SUB 1 0", {0x1A, 0x31, 0x00}, zero_terminated<11>},
      {C::kLabelPdf417, "SUB 1 1", {0x1A, 0x31, 0x01}, zero_terminated<12>},
      {C::kLabelLine, "SUB \\", {0x1A, 0x5C, 0x01}, fixed<14>},
      {C::kLabelRect, "SUB *", {0x1A, 0x2A, 0x00}, fixed<12>},
      {C::kLabelBox, "SUB &", {0x1A, 0x26, 0x01}, fixed<14>},
      {C::kLabelImage, "SUB ! 1", {0x1A, 0x21, 0x01}, label_image},
      {C::kLabelJbigImage, "SUB ! FF", {0x1A, 0x21, 0xFF}, label_jbig_image},
      {C::kPageMode, "ESC L", {0x1B, 0x4C}, fixed<2>},
      {C::kStandardMode, "ESC S", {0x1B, 0x53}, fixed<2>},
      {C::kPrintPage, "ESC FF", {0x1B, 0x0C}, fixed<2>},
      {C::kClearPage, "CAN", {0x18}, fixed<1>},
      {C::kPageArea, "ESC W", {0x1B, 0x57}, fixed<10>},
      {C::kPageDirection, "ESC T", {0x1B, 0x54}, fixed<3>},
      {C::kPageRect, "US ( R", {0x1F, 0x28, 0x52}, prefixed},
      {C::kBlackMarkMode, "US ESC US 80", {0x1F, 0x1B, 0x1F, 0x80}, fixed<8>},
      {C::kBlackMarkLength, "US ESC US 81", {0x1F, 0x1B, 0x1F, 0x81}, fixed<9>},
      {C::kNextBlackMark, "GS FF", {0x1D, 0x0C}, fixed<2>},
      {C::kBlackMarkPosition, "GS ( F", {0x1D, 0x28, 0x46}, prefixed},
      // ESC/POS of common thermal receipt printers.
      {C::kPrintMode, "ESC !", {0x1B, 0x21}, fixed<3>},
      {C::kDoubleStrike, "ESC G", {0x1B, 0x47}, fixed<3>},
      {C::kDefaultLineHeight, "ESC 2", {0x1B, 0x32}, fixed<2>},
      {C::kTabStops, "ESC D", {0x1B, 0x44}, zero_ended<2, 2 + 33>},
      {C::kReverseFeed, "ESC e", {0x1B, 0x65}, fixed<3>},
      {C::kBitImage, "ESC *", {0x1B, 0x2A}, bit_image},
      {C::kDefineDownloaded, "GS *", {0x1D, 0x2A}, define_downloaded},
      {C::kPrintDownloaded, "GS /", {0x1D, 0x2F}, fixed<3>},
      {C::kPrintNvImage, "FS p", {0x1C, 0x70}, fixed<4>},
      {C::kKanjiPrintMode, "FS !", {0x1C, 0x21}, fixed<3>},
      {C::kPulse, "DLE DC4", {0x10, 0x14}, real_time_request},
      {C::kRealTimeRequest, "DLE ENQ", {0x10, 0x05}, fixed<3>},
      {C::kTransmitStatus, "GS r", {0x1D, 0x72}, fixed<3>},
      {C::kPrinterId, "GS I", {0x1D, 0x49}, fixed<3>},
      {C::kAutomaticStatus, "GS a", {0x1D, 0x61}, fixed<3>},
      {C::kNoDrawing, "ESC =", {0x1B, 0x3D}, fixed<3>},
      {C::kNoDrawing, "ESC r", {0x1B, 0x72}, fixed<3>},
      {C::kNoDrawing, "ESC c", {0x1B, 0x63}, fixed<4>},
      {C::kNoDrawing, "ESC U", {0x1B, 0x55}, fixed<3>},
      {C::kNoDrawing, "ESC %", {0x1B, 0x25}, fixed<3>},
      {C::kNoDrawing, "ESC ?", {0x1B, 0x3F}, fixed<3>},
      {C::kNoDrawing, "ESC &", {0x1B, 0x26}, user_characters},
      {C::kNoDrawing, "ESC u", {0x1B, 0x75}, fixed<3>},
      {C::kNoDrawing, "ESC v", {0x1B, 0x76}, fixed<2>},
      {C::kNoDrawing, "ESC <", {0x1B, 0x3C}, fixed<2>},
      {C::kNoDrawing, "GS b", {0x1D, 0x62}, fixed<3>},
      {C::kNoDrawing, "GS T", {0x1D, 0x54}, fixed<3>},
      {C::kNoDrawing, "GS E", {0x1D, 0x45}, fixed<3>},
      {C::kNoDrawing, "GS g 0", {0x1D, 0x67, 0x30}, fixed<6>},
      {C::kNoDrawing, "GS g 2", {0x1D, 0x67, 0x32}, fixed<6>},
      {C::kNoDrawing, "GS z 0", {0x1D, 0x7A, 0x30}, fixed<5>},
      {C::kNoDrawing, "GS :", {0x1D, 0x3A}, fixed<2>},
      {C::kNoDrawing, "GS ^", {0x1D, 0x5E}, fixed<5>},
      {C::kNoDrawing, "GS c", {0x1D, 0x63}, fixed<2>},
      {C::kNoDrawing, "FS C", {0x1C, 0x43}, fixed<3>},
      {C::kNoDrawing, "FS W", {0x1C, 0x57}, fixed<3>},
      {C::kNoDrawing, "FS 2", {0x1C, 0x32}, fixed<76>},
      {C::kNoDrawing, "GS 8", {0x1D, 0x38}, long_prefixed},
      {C::kUnknownFunction, "ESC (", {0x1B, 0x28}, prefixed},
      {C::kUnknownFunction, "FS (", {0x1C, 0x28}, prefixed},
      {C::kUnknownFunction, "GS (", {0x1D, 0x28}, prefixed},
      {C::kUnknownFunction, "US (", {0x1F, 0x28}, prefixed},
  };
  return forms;
}

}  // namespace

bool may_start_command(uint8_t byte) {
  return byte == kPacketStart || byte == 0x10 || byte == 0x12 || byte == 0x18 || byte == 0x1A ||
         byte == 0x1B || byte == 0x1C || byte == 0x1D || byte == 0x1F;
}

Match match_command(const Bytes &pending) {
  for (const CommandForm &form : table()) {
    const size_t n = std::min(pending.size(), form.prefix.size());
    if (!std::equal(form.prefix.begin(), form.prefix.begin() + n, pending.begin())) continue;
    if (pending.size() < form.prefix.size()) return {nullptr, true};
    return {&form, false};
  }
  return {};
}

}  // namespace mvsim
