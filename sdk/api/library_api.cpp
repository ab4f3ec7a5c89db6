// The library's version text.
#include "morvane.h"

extern "C" MV_API const char *MV_Library_Version(void) { return "1.0.7.20210819"; }
