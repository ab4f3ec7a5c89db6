#pragma once
#include <string>

#include "morvane.h"

namespace morvane {

// The encodings text is printed in, by their iconv names.
constexpr const char *kEncodingUtf8 = "UTF-8";
constexpr const char *kEncodingGbk = "GBK";
constexpr const char *kEncodingBig5 = "BIG5";
constexpr const char *kEncodingShiftJis = "SHIFT-JIS";
constexpr const char *kEncodingEucKr = "EUC-KR";

// Wide text, up to its first zero unit, in the named encoding, without
// transliteration: a character the encoding cannot hold, or a surrogate
// without its partner, fails the whole text (and says so on the debug
// channel). Fails silently for a null text or an encoding iconv does not
// know.
bool ConvertText(const MV_WCHAR *text, const char *encoding, std::string &out);

}  // namespace morvane
