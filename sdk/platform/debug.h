#pragma once

namespace morvane {

// Diagnostics channel: printf-style lines on standard error, only when the
// environment variable MORVANE_DEBUG is set and not "0". A line end in the
// text ("\r\n") is replaced by one newline.
bool DebugEnabled();
void DebugPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace morvane
