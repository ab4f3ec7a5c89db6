#include "platform/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvane {

bool DebugEnabled() {
  static const bool enabled = [] {
    const char *v = std::getenv("MORVANE_DEBUG");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
  }();
  return enabled;
}

void DebugPrint(const char *format, ...) {
  if (!DebugEnabled()) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // One write per line so lines of different threads do not interleave.
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace morvane
