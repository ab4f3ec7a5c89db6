#pragma once
#include "imaging/KxBarcodeData.h"

namespace morvane {

// Interleaved 2 of 5 over digits, always an even count. Variant 0: a 0 put
// in front of an odd count. 1: a 0 put in front of an even count, then the
// modulo-10 check digit appended. 2 (ITF-14): at least 13 digits; the first
// 13 and their check digit, which a 14th digit given must equal.
bool ValidateTwoOfFive(std::string_view data, int variant, KxSymbolValues &values);
// Start, digit pairs (bars from the first, spaces from the second), stop.
void EncodeTwoOfFive(const KxSymbolValues &values, KxBarRow &row);

}  // namespace morvane
