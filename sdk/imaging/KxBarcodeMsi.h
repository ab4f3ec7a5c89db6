#pragma once
#include "imaging/KxBarcodeData.h"

namespace morvane {

// MSI: digits. Variant 0: no check digit; 1: the first 18 digits (the rest
// cut off) and the MSI modulo-10 check digit.
bool ValidateMsi(std::string_view data, int variant, KxSymbolValues &values);
// A start bit 1, each digit as four bits from the most significant, a stop
// bit 0 and a closing narrow bar.
void EncodeMsi(const KxSymbolValues &values, KxBarRow &row);

}  // namespace morvane
