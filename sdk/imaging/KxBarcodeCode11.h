#pragma once
#include "imaging/KxBarcodeData.h"

namespace morvane {

// Code 11: digits and "-" (value 10); check character C, and K as well when
// the data has more than 9 characters.
bool ValidateCode11(std::string_view data, int variant, KxSymbolValues &values);
// Start, each value followed by a narrow space, stop.
void EncodeCode11(const KxSymbolValues &values, KxBarRow &row);

}  // namespace morvane
