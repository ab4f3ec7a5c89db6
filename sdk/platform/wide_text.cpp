#include "platform/wide_text.h"

#include <langinfo.h>
#include <locale.h>
#include <climits>
#include <cstring>
#include <cuchar>
#include <mutex>

namespace morvane {

namespace {

// The user's default locale, made the calling thread's own while the object
// lives when it is usable (neither C nor POSIX).
class UserLocale {
 public:
  UserLocale() {
    const std::lock_guard<std::mutex> lock(LoadLock());
    locale_ = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (locale_ == static_cast<locale_t>(nullptr)) return;
    if (IsPlain(locale_)) {
      freelocale(locale_);
      locale_ = static_cast<locale_t>(nullptr);
      return;
    }
    previous_ = uselocale(locale_);
  }
  ~UserLocale() {
    if (locale_ == static_cast<locale_t>(nullptr)) return;
    uselocale(previous_);
    const std::lock_guard<std::mutex> lock(LoadLock());
    freelocale(locale_);
  }
  UserLocale(const UserLocale &) = delete;
  UserLocale &operator=(const UserLocale &) = delete;

  bool Usable() const { return locale_ != static_cast<locale_t>(nullptr); }

 private:
  // The C library shares loaded locale data between locale objects and
  // guards it with a lock of its own, which ThreadSanitizer cannot see:
  // loads and frees also take this one, so their order is visible.
  static std::mutex &LoadLock() {
    static std::mutex lock;
    return lock;
  }
  static bool IsPlain(locale_t loc) {
    const char *name = nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), loc);
    return name == nullptr || *name == '\0' || std::strcmp(name, "C") == 0 ||
           std::strcmp(name, "POSIX") == 0;
  }

  locale_t locale_ = static_cast<locale_t>(nullptr);
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

constexpr size_t kInvalid = static_cast<size_t>(-1);
constexpr size_t kFromState = static_cast<size_t>(-3);

}  // namespace

std::string WideToNarrow(const MV_WCHAR *text) {
  if (text == nullptr) return {};
  std::string out;
  const UserLocale locale;
  if (!locale.Usable()) {
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text & 0xFF));
    return out;
  }
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (; *text != 0; ++text) {
    const size_t n = std::c16rtomb(bytes, *text, &state);
    if (n == kInvalid) {
      out.push_back('?');
      state = std::mbstate_t{};
      continue;
    }
    out.append(bytes, n);
  }
  return out;
}

std::u16string NarrowToWide(const char *text) {
  if (text == nullptr) return {};
  std::u16string out;
  const UserLocale locale;
  if (!locale.Usable()) {
    for (; *text != 0; ++text)
      out.push_back(static_cast<char16_t>(static_cast<signed char>(*text)));
    return out;
  }
  // The terminator is in range, so a sequence cut short by it is invalid
  // and the pending half of a surrogate pair is still handed out.
  const char *end = text + std::strlen(text) + 1;
  std::mbstate_t state{};
  for (;;) {
    char16_t unit = 0;
    const size_t n = std::mbrtoc16(&unit, text, static_cast<size_t>(end - text), &state);
    if (n == 0) break;
    if (n == kInvalid) {
      out.push_back(u'\uFFFD');
      state = std::mbstate_t{};
      ++text;
      continue;
    }
    out.push_back(unit);
    if (n != kFromState) text += n;
  }
  return out;
}

}  // namespace morvane
