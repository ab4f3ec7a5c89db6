/*
 * Reads command-line values into checked results: parsePrintNumber turns text into a bounded
 * unsigned number and parsePrintOption wraps it in a message naming the option. findPrintName and
 * printNameList back parsePrintName, which matches a name whatever its letter case and lists the
 * choices when none fits.
 */
#include "PrintValue.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

PrintNumber parsePrintNumber(const std::string &text, unsigned long long min,
                             unsigned long long max, unsigned long long *value) {
  // strtoull takes a sign and leading blanks, which no number here has.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
    return PrintNumber::NotANumber;
  // errno is cleared first so that an ERANGE left by an earlier call is not read as an overflow
  // here.
  errno = 0;
  char *end = nullptr;
  // Base 0 takes the base from the prefix: "0x1F" gives 31 and "017" gives 15, while "08" stops
  // after the "0" and fails the end check below.
  const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
  if (*end != '\0') return PrintNumber::NotANumber;
  if (errno == ERANGE || number < min || number > max) return PrintNumber::OutOfRange;
  *value = number;
  return PrintNumber::Ok;
}

bool parsePrintOption(const std::string &text, const std::string &name, int min, int max,
                      int *value, std::string *error) {
  unsigned long long number = 0;
  switch (parsePrintNumber(text, static_cast<unsigned long long>(min),
                           static_cast<unsigned long long>(max), &number)) {
    case PrintNumber::Ok: *value = static_cast<int>(number); return true;
    case PrintNumber::NotANumber: *error = "bad value '" + text + "' for --" + name; break;
    case PrintNumber::OutOfRange:
      *error = "bad value '" + text + "' for --" + name + " (" + std::to_string(min) + " to " +
               std::to_string(max) + ")";
      break;
  }
  return false;
}

int findPrintName(const std::string &text, const std::vector<std::string> &names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string &name = names[i];
    // Only names of the same length can match, and the first equal name wins.
    if (name.size() != text.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(name[k])) ==
             std::tolower(static_cast<unsigned char>(text[k]));
    }
    if (same) return static_cast<int>(i);
  }
  return -1;
}

std::string printNameList(const std::vector<std::string> &names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last separator is " or ": {"a", "b", "c"} gives "a, b or c", one name gives just that
    // name and none gives "".
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

bool parsePrintName(const std::string &text, const std::string &name,
                    const std::vector<std::string> &names, int *index, std::string *error) {
  *index = findPrintName(text, names);
  if (*index >= 0) return true;
  *error = "bad value '" + text + "' for --" + name + " (" + printNameList(names) + ")";
  return false;
}
