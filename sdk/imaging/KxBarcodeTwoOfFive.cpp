/*
 * Validation turns a digit string into the value list for one of three Interleaved 2 of 5
 * variants, padding or checking it so the count comes out even. Encoding then writes the start
 * pattern, one ten-element group per pair of values, and the stop pattern into the row. A row
 * should be encoded only from values that validation produced.
 */
#include "imaging/KxBarcodeTwoOfFive.h"

namespace morvane {

namespace {

constexpr size_t kItf14Body = 13;

// The five elements of each digit, wide = 3 modules.
const char *const kPatterns[10] = {"11331", "31113", "13113", "33111", "11313",
                                   "31311", "13311", "11133", "31131", "13131"};
constexpr const char *kStart = "1111";
constexpr const char *kStop = "3111";

}  // namespace

bool ValidateTwoOfFive(std::string_view data, int variant, KxSymbolValues &values) {
  if (!DigitsOnly(data)) return false;
  switch (variant) {
    case 0:
      if (data.size() % 2 != 0) values.push_back(0);
      AppendDigits(data, values);
      return true;
    case 1:
      // For example, "12" becomes 0, 1, 2, and the check digit brings it to four values; an odd
      // count such as "123" needs no 0, because the check digit alone makes it even.
      if (data.size() % 2 == 0) values.push_back(0);
      AppendDigits(data, values);
      values.push_back(Mod10CheckDigit(values.data(), values.size()));
      return true;
    default: {
      if (data.size() < kItf14Body)
        return Reject("%zu digits, ITF-14 needs at least %zu", data.size(), kItf14Body);
      AppendDigits(data.substr(0, kItf14Body), values);
      const uint8_t check = Mod10CheckDigit(values.data(), values.size());
      // Only the 14th digit is compared with the check digit; any digits after it are not read.
      if (data.size() > kItf14Body && data[kItf14Body] - '0' != check)
        return Reject("check digit %c, the data gives %d", data[kItf14Body], check);
      values.push_back(check);
      return true;
    }
  }
}

void EncodeTwoOfFive(const KxSymbolValues &values, KxBarRow &row) {
  row.Add(kStart);
  // The i + 1 bound pairs values two at a time; every variant of validation leaves an even count,
  // so no value is left over.
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    const char *bars = kPatterns[values[i]];
    const char *spaces = kPatterns[values[i + 1]];
    for (int e = 0; e < 5; ++e) {
      row.AddElement(bars[e] - '0');
      row.AddElement(spaces[e] - '0');
    }
  }
  row.Add(kStop);
}

}  // namespace morvane
