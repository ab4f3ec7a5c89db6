/*
 * Receipt commands made of several writes, each chained through KxPrinter::WriteCommand with && so
 * the first failed write skips the rest and returns false.
 */
#include "printer/KxPosPrinter.h"

#include <string>

#include "printer/KxCommandBuilder.h"
#include "printer/KxTextEncoding.h"

namespace morvane {

bool KxPosPrinter::FeedDot(int dots) {
  constexpr int kStep = 255;  // the most one ESC J feeds
  // 600 dots gives two full steps of 255, then a final step of 90.
  for (int i = 0; i < dots / kStep; ++i)
    if (!WriteCommand({kEsc, 'J', kStep})) return false;
  return WriteCommand({kEsc, 'J', Byte(dots % kStep)});
}

bool KxPosPrinter::SetTextUnderline(int underline) {
  return WriteCommand({kEsc, '-', Byte(underline)}) && WriteCommand({kFs, '-', Byte(underline)});
}

bool KxPosPrinter::PrintTextIn(const MV_WCHAR *text, const char *encoding) {
  std::string converted;
  return ConvertText(text, encoding, converted) && WriteCommand(converted);
}

}  // namespace morvane
