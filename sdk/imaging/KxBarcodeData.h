#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/KxBarRow.h"

namespace morvane {

// What a validator makes of the caller's bytes: digits, character indices or
// code words, check characters included, ready for the family's encoder.
using KxSymbolValues = std::vector<uint8_t>;

// The two halves of a symbology slot. The validator checks data (1 to 200
// bytes) under the slot's variant and prepares its values, or rejects it
// with false; the encoder draws prepared values.
using KxBarcodeValidator = bool (*)(std::string_view data, int variant, KxSymbolValues &values);
using KxBarcodeEncoder = void (*)(const KxSymbolValues &values, KxBarRow &row);

// True when every byte is one of "0123456789" and there is at least one;
// otherwise rejects the data with the first byte at fault.
bool DigitsOnly(std::string_view data);

// A validator rejects data through Reject, with what is wrong ("'A' is not a
// digit"); the symbology table tells it with the symbology's name. False.
bool Reject(const char *format, ...) __attribute__((format(printf, 1, 2)));
// This thread's last rejection, cleared by ClearRejection.
const char *Rejection();
void ClearRejection();
// A byte of data as a reason shows it: 'A', or its value when not printable.
std::string ShownByte(char c);
// Appends the value of each digit.
void AppendDigits(std::string_view digits, KxSymbolValues &values);
// The modulo-10 check digit of EAN, UPC, ITF and GTIN: weight 3 on the last
// digit, then 1 and 3 alternating leftwards; (10 - sum mod 10) mod 10.
uint8_t Mod10CheckDigit(const uint8_t *digits, size_t count);
// Appends the check character of Code 11, Code 39 and Code 93: the values
// weighted 1, 2, ... maxWeight from the right, the weights repeating, summed
// modulo modulus.
void AppendWeightedCheck(KxSymbolValues &values, int maxWeight, int modulus);

}  // namespace morvane
