#include "printer/KxTextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "platform/debug.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

// MV_WCHAR units as they lie in memory.
constexpr const char *kWideEncoding =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";

size_t Units(const MV_WCHAR *text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

bool ConvertText(const MV_WCHAR *text, const char *encoding, std::string &out) {
  if (text == nullptr || encoding == nullptr) {
    RecordReason("%s is NULL", text == nullptr ? "text" : "encoding");
    return false;
  }
  iconv_t cd = iconv_open(encoding, kWideEncoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    RecordReason("text: no conversion to %s on this system", encoding);
    return false;
  }
  const size_t units = Units(text);
  // Four bytes a unit hold any of the five encodings: UTF-8 takes at most
  // three for one unit and four for a surrogate pair, the others two.
  std::vector<char> converted(4 * units + 4);
  char *in = const_cast<char *>(reinterpret_cast<const char *>(text));
  size_t inLeft = 2 * units;
  char *to = converted.data();
  size_t toLeft = converted.size();
  const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1);
  if (!ok) {
    DebugPrint("iconv failed to convert str from %s to %s. errno %d\r\n", kWideEncoding, encoding,
               errno);
    const size_t at = (2 * units - inLeft) / 2 + 1;
    if (errno == EINVAL)
      RecordReason("text: character %zu is half a surrogate pair", at);
    else
      RecordReason("text: character %zu has no form in %s", at, encoding);
  } else {
    out.assign(converted.data(), to);
  }
  iconv_close(cd);
  return ok;
}

}  // namespace morvane
