/*
 * Spells each byte with Code 93 values. The 43 characters shared with Code 39 are used directly.
 * Any other ASCII byte becomes a shift value 43 to 46 and a letter, taken from the Code 39
 * full-ASCII table. Then the C and K checks are appended, and the encoder draws start, values,
 * stop and the termination bar.
 */
#include "imaging/KxBarcodeCode93.h"

#include <cstring>

#include "imaging/KxBarcodeCode39.h"

namespace morvane {

namespace {

constexpr int kModulus = 47;
constexpr char kShifts[] = "$%/+";  // ($) (%) (/) (+), values 43 to 46
constexpr uint8_t kFirstShift = 43;

// Bar, space, bar, space, bar, space of each character in modules (9 in all).
const char *const kPatterns[47] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114",
    "131211", "141111", "211113", "211212", "211311", "221112", "221211", "231111",
    "112113", "112212", "112311", "122112", "132111", "111123", "111222", "111321",
    "121122", "131121", "212112", "212211", "211122", "211221", "221121", "222111",
    "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211"};

constexpr const char *kStart = "111141";
constexpr const char *kStopAndTermination = "1111411";

}  // namespace

bool ValidateCode93(std::string_view data, int, KxSymbolValues &values) {
  for (const char c : data) {
    // $ % / + are data characters of their own here, not shifts as in Code 39.
    const int direct = Code39CharacterValue(c);
    if (direct >= 0) {
      values.push_back(static_cast<uint8_t>(direct));
      continue;
    }
    const auto byte = static_cast<uint8_t>(c);
    if (byte > 0x7F) return Reject("%s is not ASCII", ShownByte(c).c_str());
    const char *pair = Code39FullAscii(byte);
    // Every byte reaching here has a two-character entry whose first character is one of $ % / +;
    // its position in kShifts gives 43 to 46, so 'a' ("+A") becomes 46 and 10.
    values.push_back(static_cast<uint8_t>(kFirstShift + (std::strchr(kShifts, pair[0]) - kShifts)));
    values.push_back(static_cast<uint8_t>(Code39CharacterValue(pair[1])));
  }
  AppendWeightedCheck(values, 20, kModulus);  // C
  // K is computed after C is pushed, so its sum covers the C value as well.
  AppendWeightedCheck(values, 15, kModulus);  // K
  return true;
}

void EncodeCode93(const KxSymbolValues &values, KxBarRow &row) {
  row.Add(kStart);
  for (const uint8_t v : values) row.Add(kPatterns[v]);
  row.Add(kStopAndTermination);
}

}  // namespace morvane
