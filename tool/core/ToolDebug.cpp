/*
 * Reads MORVANE_DEBUG at every call and prints a debug line to standard error only when the
 * variable is set, not empty and not "0".
 */
#include "ToolDebug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool toolDebugEnabled() {
  const char *flag = std::getenv("MORVANE_DEBUG");
  return flag != nullptr && *flag != '\0' && std::strcmp(flag, "0") != 0;
}

void toolDebugPrint(const QString &line) {
  if (toolDebugEnabled()) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}
