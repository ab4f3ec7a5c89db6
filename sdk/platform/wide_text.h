#pragma once
#include <string>

#include "morvane.h"

namespace morvane {

// Narrow and wide text in the user's default locale. When that locale is C
// or POSIX there is no conversion to make: a wide character keeps its low 8
// bits, a byte is sign-extended to 16 bits (C4 becomes FFC4). Each uses a
// per-thread locale object, so the host program's locale is never touched
// and other threads are never disturbed. A null text gives empty text.

// Zero-terminated wide text to 8-bit text; a character the locale cannot
// write becomes '?'.
std::string WideToNarrow(const MV_WCHAR *text);

// Zero-terminated 8-bit text to wide text; a byte that starts no character
// of the locale becomes U+FFFD, and the conversion goes on after it.
std::u16string NarrowToWide(const char *text);

}  // namespace morvane
