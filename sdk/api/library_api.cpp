// The library's version text and this thread's last failure reason.
#include "morvane.h"
#include "platform/last_error.h"

extern "C" MV_API const char *MV_Library_Version(void) { return "1.0.7.20210819"; }

extern "C" MV_API const char *MV_Library_GetLastError(void) { return morvane::LastReason(); }
