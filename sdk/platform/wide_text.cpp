#include "platform/wide_text.h"

#include <langinfo.h>
#include <locale.h>
#include <climits>
#include <clocale>
#include <cstring>
#include <cuchar>

namespace morvane {

namespace {

std::string LowBytes(const MV_WCHAR *text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char>(*text & 0xFF));
  return out;
}

bool IsPlainLocale(locale_t loc) {
  const char *name = nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), loc);
  return name == nullptr || *name == '\0' || std::strcmp(name, "C") == 0 ||
         std::strcmp(name, "POSIX") == 0;
}

}  // namespace

std::string WideToNarrow(const MV_WCHAR *text) {
  if (text == nullptr) return {};
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return LowBytes(text);
  if (IsPlainLocale(user)) {
    freelocale(user);
    return LowBytes(text);
  }
  locale_t previous = uselocale(user);
  std::string out;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (; *text != 0; ++text) {
    const size_t n = std::c16rtomb(bytes, *text, &state);
    if (n == static_cast<size_t>(-1)) {
      out.push_back('?');
      state = std::mbstate_t{};
      continue;
    }
    out.append(bytes, n);
  }
  uselocale(previous);
  freelocale(user);
  return out;
}

}  // namespace morvane
