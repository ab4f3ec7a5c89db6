// Placeholders of the logger family that earlier callers link against: the
// SDK's diagnostics follow MORVANE_DEBUG instead.
#include "morvane.h"

extern "C" {

MV_API void MV_Logger_SetDebugEnabled(int) {}
MV_API void MV_Logger_SetLogToFile(int) {}

}  // extern "C"
