#pragma once
#include "morvane.h"
#include "printer/KxPrinter.h"

namespace morvane {

// Receipt (ESC/POS) commands. Most are one fixed write (WriteCommand); these
// are the ones made of several writes or of converted text. A command made
// of several writes succeeds only when every write did, and stops at the
// first that failed: the port is then closed or stalled, and each further
// write would only wait out the time-out again.
class KxPosPrinter : public KxPrinter {
 public:
  // ESC J n in steps of at most 255 dots, one write each; always a last
  // step with the remainder, 0 included.
  bool FeedDot(int dots);
  // ESC - n for single-byte text, then FS - n for multi-byte text.
  bool SetTextUnderline(int underline);
  // The text in the named encoding, in one write; nothing is written when it
  // does not convert.
  bool PrintTextIn(const MV_WCHAR *text, const char *encoding);
};

}  // namespace morvane
