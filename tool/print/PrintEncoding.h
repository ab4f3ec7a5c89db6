// The five multi-byte encodings the SDK prints text in, and how the
// command line's UTF-8 text becomes the SDK's wide text.
#pragma once

#include <morvane.h>

#include <string>
#include <vector>

struct PrintEncoding {
  const char *name;  // as the help writes it, and iconv's name for it
  // The printer's number for it in ESC 9 n.
  int printerCode;
  int (*print)(MV_HANDLE handle, const MV_WCHAR *text);
};

// A single-byte code page: the printer's number in ESC t n and iconv's name.
struct PrintCodepage {
  int number;
  const char *name;
};

// Null when the printer has no code page of that number.
const PrintCodepage *findPrintCodepage(int number);
// "0 2 3 ...", for messages and the help.
std::string printCodepageNumbers();

// The whole of utf8 in encoding to, without transliteration; false when
// any of it has no form there.
bool convertPrintText(const std::string &utf8, const char *to, std::string *out);

// Null when no encoding has that name (letter case aside).
const PrintEncoding *findPrintEncoding(const std::string &name);
std::vector<std::string> printEncodingNames();

// utf8 as the SDK's wide text; false when it is no UTF-8.
bool toPrintWideText(const std::string &utf8, std::u16string *wide);

// Whether every character of utf8 has a form in the encoding: the SDK
// refuses a text that has one without.
bool fitsPrintEncoding(const std::string &utf8, const PrintEncoding &encoding);
