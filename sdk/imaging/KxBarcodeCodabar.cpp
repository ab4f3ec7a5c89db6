/*
 * Turns text made of the 20 Codabar characters into their indices in kCharacters, making sure the
 * values begin and end with one of A to D (values 16 to 19), then draws each value's pattern in
 * order.
 */
#include "imaging/KxBarcodeCodabar.h"

#include <cstring>

namespace morvane {

namespace {

constexpr char kCharacters[] = "0123456789-$:/.+ABCD";
constexpr uint8_t kStartA = 16;

// Bar, space, ... of each character, wide = 3 modules, then the narrow
// space between characters.
const char *const kPatterns[20] = {"11111331", "11113311", "11131131", "33111111", "11311311",
                                   "31111311", "13111131", "13113111", "13311111", "31131111",
                                   "11133111", "11331111", "31113131", "31311131", "31313111",
                                   "11313131", "11331311", "13131131", "11131331", "11133311"};

bool IsStartStop(uint8_t value) { return value >= kStartA; }

}  // namespace

bool ValidateCodabar(std::string_view data, int, KxSymbolValues &values) {
  values.push_back(kStartA);
  for (const char c : data) {
    // strchr would match the terminating null of kCharacters for a zero byte, which would give
    // index 20, past the last pattern.
    const char *found = c == '\0' ? nullptr : std::strchr(kCharacters, c);
    if (found == nullptr) return Reject("%s is not a Codabar character", ShownByte(c).c_str());
    values.push_back(static_cast<uint8_t>(found - kCharacters));
  }
  // When the data starts with A to D, the A pushed above is dropped: "B12" gives 16, 17, 1, 2,
  // then 17, 1, 2, and the next step appends 16.
  if (IsStartStop(values[1])) values.erase(values.begin());
  if (!IsStartStop(values.back())) values.push_back(kStartA);
  return true;
}

void EncodeCodabar(const KxSymbolValues &values, KxBarRow &row) {
  for (const uint8_t v : values) row.Add(kPatterns[v]);
}

}  // namespace morvane
