#include "imaging/KxBarcodeData.h"

#include <algorithm>

namespace morvane {

bool IsDigits(std::string_view data) {
  return !data.empty() &&
         std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void AppendDigits(std::string_view digits, KxSymbolValues &values) {
  for (const char c : digits) values.push_back(static_cast<uint8_t>(c - '0'));
}

uint8_t Mod10CheckDigit(const uint8_t *digits, size_t count) {
  int sum = 0;
  for (size_t i = 0; i < count; ++i) sum += digits[count - 1 - i] * (i % 2 == 0 ? 3 : 1);
  return static_cast<uint8_t>((10 - sum % 10) % 10);
}

void AppendWeightedCheck(KxSymbolValues &values, int maxWeight, int modulus) {
  int sum = 0;
  for (size_t i = 0; i < values.size(); ++i)
    sum += values[values.size() - 1 - i] * static_cast<int>(i % maxWeight + 1);
  values.push_back(static_cast<uint8_t>(sum % modulus));
}

}  // namespace morvane
