/*
 * Builds a bar pattern from digit widths and paints it into a row of pixel values, bars and spaces
 * alternating from a leading bar.
 */
#include "imaging/KxBarRow.h"

#include <algorithm>
#include <cstring>

namespace morvane {

void KxBarRow::AddElement(int modules) {
  elements_.push_back(static_cast<uint8_t>(modules));
  modules_ += modules;
}

void KxBarRow::Add(const char *widths) {
  for (; *widths != '\0'; ++widths) AddElement(*widths - '0');
}

void KxBarRow::AddReversed(const char *widths) {
  for (size_t i = std::strlen(widths); i > 0; --i) AddElement(widths[i - 1] - '0');
}

int KxBarRow::Dots(int moduleWidth) const {
  // E.g. 95 modules at width 3 give 285 dots; over 2000 gives 0.
  const int64_t dots = modules_ * moduleWidth;
  return dots <= kMaxDots ? static_cast<int>(dots) : 0;
}

void KxBarRow::Paint(int moduleWidth, uint32_t space, uint32_t bar, uint32_t *out) const {
  bool isBar = true;
  for (const uint8_t modules : elements_) {
    // Each element advances out past its run.
    out = std::fill_n(out, modules * moduleWidth, isBar ? bar : space);
    isBar = !isBar;
  }
}

}  // namespace morvane
