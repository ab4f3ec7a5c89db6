#include "printer/KxCode128Chooser.h"

namespace morvane {

namespace {

// Shorter digit runs cost more in code set C than they save.
constexpr size_t kMinSetCRun = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t DigitRun(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

// How many characters from `at` go to code set B: up to the next run long
// enough for code set C, taking that run's odd digit so C gets pairs only.
size_t SetBLength(std::string_view text, size_t at) {
  size_t n = 0;
  while (at + n < text.size()) {
    const size_t run = DigitRun(text, at + n);
    if (run >= kMinSetCRun) return n + run % 2;
    n += run > 0 ? run : 1;
  }
  return n;
}

}  // namespace

std::string ChooseCode128Sets(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t run = DigitRun(text, at);
    if (run >= kMinSetCRun) {
      out += "{C";
      for (const size_t end = at + run / 2 * 2; at < end; at += 2)
        out.push_back(static_cast<char>((text[at] - '0') * 10 + (text[at + 1] - '0')));
      continue;
    }
    out += "{B";
    for (const size_t end = at + SetBLength(text, at); at < end; ++at) {
      if (text[at] == '{') out.push_back('{');
      out.push_back(text[at]);
    }
  }
  return out;
}

}  // namespace morvane
