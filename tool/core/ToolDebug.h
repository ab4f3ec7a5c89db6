// The tool's debug log: standard error, only when MORVANE_DEBUG is set and
// not "0", like the SDK's own debug lines.
#pragma once

#include <QString>

void toolDebugPrint(const QString &line);
