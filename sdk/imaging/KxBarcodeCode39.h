#pragma once
#include "imaging/KxBarcodeData.h"

namespace morvane {

// Code 39. Variant 0: characters of kCode39Characters; 1: full ASCII, every
// byte 00 to 7F as one or two characters; 2: full ASCII with the modulo-43
// check character. Values: character values.
bool ValidateCode39(std::string_view data, int variant, KxSymbolValues &values);
// Start and stop "*" around the values, a narrow space after each.
void EncodeCode39(const KxSymbolValues &values, KxBarRow &row);

// The value of one of the 43 data characters of Code 39
// ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", the same in Code 93), or -1.
int Code39CharacterValue(char c);
// The characters that stand for an ASCII byte in full-ASCII Code 39: one of
// the data characters, or a shift character ($, %, / or +) and a letter.
const char *Code39FullAscii(uint8_t byte);

}  // namespace morvane
