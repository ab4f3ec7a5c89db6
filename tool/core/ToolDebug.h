// The tool's debug log: standard error, only when MORVANE_DEBUG is set, not
// empty and not "0", the rule of the SDK's own debug lines.
#pragma once

#include <QString>

// Read at each call, so that a test may change the variable.
bool toolDebugEnabled();
void toolDebugPrint(const QString &line);
