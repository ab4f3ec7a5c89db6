#include "ToolDebug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void toolDebugPrint(const QString &line) {
  const char *flag = std::getenv("MORVANE_DEBUG");
  if (flag == nullptr || std::strcmp(flag, "0") == 0) return;
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}
