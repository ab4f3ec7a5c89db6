/*
 * Shared helpers of the barcode validators: a per-thread rejection message, digit checks and the
 * weighted check-digit sums.
 */
#include "imaging/KxBarcodeData.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace morvane {

namespace {

// One buffer per thread; Rejection hands out this pointer, so the text lasts until the thread's
// next Reject or ClearRejection, and vsnprintf cuts messages at 199 characters.
thread_local char tRejection[200];

}  // namespace

bool Reject(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(tRejection, sizeof tRejection, format, args);
  va_end(args);
  return false;
}

const char *Rejection() { return tRejection; }

void ClearRejection() { tRejection[0] = '\0'; }

std::string ShownByte(char c) {
  char text[16];
  const auto byte = static_cast<uint8_t>(c);
  if (byte >= 0x20 && byte < 0x7F)
    std::snprintf(text, sizeof text, "'%c'", c);
  else
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
  return text;
}

bool DigitsOnly(std::string_view data) {
  if (data.empty()) return Reject("no digits");
  for (const char c : data)
    if (c < '0' || c > '9') return Reject("%s is not a digit", ShownByte(c).c_str());
  return true;
}

void AppendDigits(std::string_view digits, KxSymbolValues &values) {
  for (const char c : digits) values.push_back(static_cast<uint8_t>(c - '0'));
}

uint8_t Mod10CheckDigit(const uint8_t *digits, size_t count) {
  int sum = 0;
  // Digits 1, 2, 3 give 3×3 + 2×1 + 1×3 = 14, so the check is (10 - 4) mod 10 = 6.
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
