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
  // Texts may carry their own line end ("...\r\n"); the channel ends every
  // line with exactly one newline.
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  // One write per line so lines of different threads do not interleave.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(length), line);
}

}  // namespace morvane
