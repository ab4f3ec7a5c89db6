#include "imaging/KxBarcodeMsi.h"

namespace morvane {

namespace {

constexpr size_t kMaxDigitsWithCheck = 18;
constexpr const char *kOne = "31";   // wide bar, narrow space
constexpr const char *kZero = "13";  // narrow bar, wide space
constexpr const char *kClosingBar = "1";

// The Luhn digit: every other digit from the rightmost doubled, the digits
// of the products summed with the rest.
uint8_t CheckDigit(const KxSymbolValues &digits) {
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i];
    if (i % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return static_cast<uint8_t>((10 - sum % 10) % 10);
}

}  // namespace

bool ValidateMsi(std::string_view data, int variant, KxSymbolValues &values) {
  if (!DigitsOnly(data)) return false;
  if (variant == 0) {
    AppendDigits(data, values);
    return true;
  }
  AppendDigits(data.substr(0, kMaxDigitsWithCheck), values);
  values.push_back(CheckDigit(values));
  return true;
}

void EncodeMsi(const KxSymbolValues &values, KxBarRow &row) {
  row.Add(kOne);
  for (const uint8_t v : values)
    for (int bit = 3; bit >= 0; --bit) row.Add((v >> bit) & 1 ? kOne : kZero);
  row.Add(kZero);
  row.Add(kClosingBar);
}

}  // namespace morvane
