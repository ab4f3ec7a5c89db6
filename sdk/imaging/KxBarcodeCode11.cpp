#include "imaging/KxBarcodeCode11.h"

namespace morvane {

namespace {

constexpr int kModulus = 11;
constexpr uint8_t kDash = 10;

// Bar, space, bar, space, bar of each character, wide = 3 modules, then
// the narrow space between characters, which the standard has and without
// which neighbouring bars would merge.
const char *const kPatterns[11] = {"111131", "311131", "131131", "331111", "113131", "313111",
                                   "133111", "111331", "311311", "311111", "113111"};
// Start and stop: narrow, narrow, wide, wide, narrow, narrow.
constexpr const char *kStartStop = "113311";

}  // namespace

bool ValidateCode11(std::string_view data, int, KxSymbolValues &values) {
  for (const char c : data) {
    if (c == '-')
      values.push_back(kDash);
    else if (c >= '0' && c <= '9')
      values.push_back(static_cast<uint8_t>(c - '0'));
    else
      return Reject("%s is not a digit or '-'", ShownByte(c).c_str());
  }
  AppendWeightedCheck(values, 10, kModulus);                      // C
  if (data.size() > 9) AppendWeightedCheck(values, 9, kModulus);  // K
  return true;
}

void EncodeCode11(const KxSymbolValues &values, KxBarRow &row) {
  row.Add(kStartStop);
  for (const uint8_t v : values) row.Add(kPatterns[v]);
  row.Add(kStartStop);
}

}  // namespace morvane
