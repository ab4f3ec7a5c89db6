/*
 * Holds the printer's tables of multi-byte encodings and single-byte code pages, and converts the
 * command line's UTF-8 with iconv. convertPrintText is the one conversion path. toPrintWideText
 * uses it to get UTF-16 in host byte order, and fitsPrintEncoding uses only whether it succeeds.
 * findPrintEncoding depends on printEncodingNames listing names in table order, so the index it
 * gets back picks the matching entry.
 */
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

// ESC t n: the code pages of this family of printers and iconv's names.
const PrintCodepage kCodepages[] = {
    {0, "CP437"},        {2, "CP850"},   {3, "CP860"},   {4, "CP863"},       {5, "CP865"},
    {11, "CP851"},       {13, "CP857"},  {14, "CP737"},  {15, "ISO-8859-7"}, {16, "CP1252"},
    {17, "CP866"},       {18, "CP852"},  {19, "CP858"},  {33, "CP775"},      {34, "CP855"},
    {35, "CP861"},       {36, "CP862"},  {37, "CP864"},  {38, "CP869"},      {39, "ISO-8859-2"},
    {40, "ISO-8859-15"}, {44, "CP1125"}, {45, "CP1250"}, {46, "CP1251"},     {47, "CP1253"},
    {48, "CP1254"},      {49, "CP1255"}, {50, "CP1256"}, {51, "CP1257"},     {52, "CP1258"},
    {53, "RK1048"},
};

// MV_WCHAR units in the host's byte order.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr char kWideName[] = "UTF-16LE";
#else
constexpr char kWideName[] = "UTF-16BE";
#endif

}  // namespace

bool convertPrintText(const std::string &text, const char *to, std::string *out) {
  const iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // iconv takes a non-const char pointer to the input, hence the copy.
  std::string input = text;
  // Four bytes out per byte in covers every target here.
  out->assign(input.size() * 4, '\0');
  char *in = input.data();
  size_t inLeft = input.size();
  char *dest = out->data();
  size_t outLeft = out->size();
  // A single call converts everything; an invalid or unconvertible sequence, or too small a
  // buffer, makes it fail or leaves input over, and either makes the result false.
  const bool done = iconv(cd, &in, &inLeft, &dest, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  // out is trimmed to the bytes actually written, which it keeps even on failure.
  out->resize(out->size() - outLeft);
  return done && inLeft == 0;
}

const PrintCodepage *findPrintCodepage(int number) {
  for (const PrintCodepage &codepage : kCodepages) {
    if (codepage.number == number) return &codepage;
  }
  return nullptr;
}

std::string printCodepageNumbers() {
  std::string numbers;
  for (const PrintCodepage &codepage : kCodepages) {
    // A space goes only between numbers, giving "0 2 3 …" with no leading space.
    numbers += (numbers.empty() ? "" : " ") + std::to_string(codepage.number);
  }
  return numbers;
}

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
  if (!convertPrintText(utf8, kWideName, &bytes)) return false;
  // Each UTF-16 unit is two bytes, copied as written in host order, so a trailing odd byte cannot
  // form a unit.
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
  // Only success matters here, so the converted bytes are discarded.
  return convertPrintText(utf8, encoding.name, &ignored);
}
