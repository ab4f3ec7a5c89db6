#include "PrintEncoding.h"

#include "PrintValue.h"

#include <iconv.h>

#include <cstring>

namespace {

// ESC 9 n as this family of printers numbers the encodings (2 is unused).
const PrintEncoding kEncodings[] = {
    {"UTF-8", 1, MV_Pos_PrintTextInUTF8},   {"GBK", 0, MV_Pos_PrintTextInGBK},
    {"BIG5", 3, MV_Pos_PrintTextInBIG5},    {"SHIFT-JIS", 4, MV_Pos_PrintTextInShiftJIS},
    {"EUC-KR", 5, MV_Pos_PrintTextInEUCKR},
};

// MV_WCHAR units in the host's byte order.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr char kWideName[] = "UTF-16LE";
#else
constexpr char kWideName[] = "UTF-16BE";
#endif

// The whole of text in encoding to, without transliteration; false when
// any of it has no form there.
bool convert(const std::string &text, const char *to, std::string *out) {
  const iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = text;
  // Four bytes out per byte in covers every target here.
  out->assign(input.size() * 4, '\0');
  char *in = input.data();
  size_t inLeft = input.size();
  char *dest = out->data();
  size_t outLeft = out->size();
  const bool done = iconv(cd, &in, &inLeft, &dest, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  out->resize(out->size() - outLeft);
  return done && inLeft == 0;
}

}  // namespace

const PrintEncoding *findPrintEncoding(const std::string &name) {
  const int index = findPrintName(name, printEncodingNames());
  return index < 0 ? nullptr : &kEncodings[index];
}

std::vector<std::string> printEncodingNames() {
  std::vector<std::string> names;
  for (const PrintEncoding &encoding : kEncodings) names.emplace_back(encoding.name);
  return names;
}

bool toPrintWideText(const std::string &utf8, std::u16string *wide) {
  std::string bytes;
  if (!convert(utf8, kWideName, &bytes)) return false;
  wide->resize(bytes.size() / 2);
  for (size_t i = 0; i < wide->size(); ++i) {
    char16_t unit = 0;
    std::memcpy(&unit, bytes.data() + 2 * i, 2);
    (*wide)[i] = unit;
  }
  return true;
}

bool fitsPrintEncoding(const std::string &utf8, const PrintEncoding &encoding) {
  std::string ignored;
  return convert(utf8, encoding.name, &ignored);
}
