#pragma once
#include "imaging/KxBarcodeData.h"

namespace morvane {

// Code 93, full ASCII: bytes 00 to 7F, those outside the 43 data characters
// as a shift character and a letter; then the check characters C and K.
// Values: 0 to 42 the data characters, 43 to 46 the shifts ($) (%) (/) (+).
bool ValidateCode93(std::string_view data, int variant, KxSymbolValues &values);
// Start, the values, stop and the termination bar.
void EncodeCode93(const KxSymbolValues &values, KxBarRow &row);

}  // namespace morvane
