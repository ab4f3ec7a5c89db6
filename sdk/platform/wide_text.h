#pragma once
#include <string>

#include "morvane.h"

namespace morvane {

// Converts a zero-terminated wide name to 8-bit text in the user's default
// locale; when that locale is C or POSIX, the low 8 bits of each character
// are taken. Uses a per-thread locale object so the host program's locale
// is never touched.
std::string WideToNarrow(const MV_WCHAR *text);

}  // namespace morvane
