#pragma once
#include "imaging/KxBarcodeData.h"

namespace morvane {

// EAN-13, EAN-8, UPC-A and UPC-E, each alone (variant 0) or with a 2- or
// 5-digit add-on (variant 2 or 5: exactly that many digits after the main
// data). Values: the main symbol's digits with its check digit, then the
// add-on's digits.

// UPC-A: at least 11 digits, the first 11 used; drawn as EAN-13 with a
// leading 0.
bool ValidateUpcA(std::string_view data, int addOn, KxSymbolValues &values);
// UPC-E: at least 6 digits, the first 6 the body, number system 0. Values:
// the body and the check digit of the UPC-A number it stands for.
bool ValidateUpcE(std::string_view data, int addOn, KxSymbolValues &values);
// EAN-13: 12 or 13 digits, the first 12 used.
bool ValidateEan13(std::string_view data, int addOn, KxSymbolValues &values);
// EAN-8: 7 or 8 digits, the first 7 used.
bool ValidateEan8(std::string_view data, int addOn, KxSymbolValues &values);

void EncodeEan13(const KxSymbolValues &values, KxBarRow &row);
void EncodeEan8(const KxSymbolValues &values, KxBarRow &row);
void EncodeUpcE(const KxSymbolValues &values, KxBarRow &row);

}  // namespace morvane
