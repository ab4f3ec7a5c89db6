/*
 * Builds the percentage line (3 of 8 gives 37.50%, a total of 0 gives 0.00%), gives the step
 * callback the numbers first, then sends the text.
 */
#include "IspMessages.h"

#include <cstdio>

namespace isp {

std::string Messages::progress(uint64_t done, uint64_t total, const char *suffix) const {
  char line[64];
  std::snprintf(line, sizeof line, "%.2f%%%s",
                total > 0 ? double(done) * 100.0 / double(total) : 0.0, suffix);
  if (step_ != nullptr) step_(done, total, context_);
  (*this)(line);
  return line;
}

}  // namespace isp
