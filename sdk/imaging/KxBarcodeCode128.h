#pragma once
#include "imaging/KxBarcodeData.h"

namespace morvane {

// Code 128 with the code sets chosen here, over bytes 00 to 7F. Variant 0:
// the data as it is; 1 (GS1-128): FNC1 right after the start character;
// 2: 13 to 100 digits (more are cut to 100), the modulo-10 check digit of
// the first 13 appended at the end. Values: the code words from the start
// character to the modulo-103 check character.
bool ValidateCode128(std::string_view data, int variant, KxSymbolValues &values);

// Code 128 with the code sets chosen by the caller: a first byte 97, 98 or
// 99 (hexadecimal) selects start A, B or C (else B); bytes 90 to 96 are
// FNC3, FNC2, SHIFT, CODE C, CODE B, CODE A and FNC1; other bytes are data
// of the current set, two digits per code word in C.
bool ValidateCode128Explicit(std::string_view data, int variant, KxSymbolValues &values);

// The code words and the stop character.
void EncodeCode128(const KxSymbolValues &values, KxBarRow &row);

}  // namespace morvane
