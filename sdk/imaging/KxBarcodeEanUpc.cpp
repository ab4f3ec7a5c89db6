#include "imaging/KxBarcodeEanUpc.h"

namespace morvane {

namespace {

// Set A (L) digits as element widths from a space; set C (R) has the same
// widths from a bar, and set B (G) is set C reversed.
const char *const kDigitWidths[10] = {"3211", "2221", "2122", "1411", "1132",
                                      "1231", "1114", "1312", "1213", "3112"};

// Left-half sets of EAN-13 chosen by its first digit ('G' = set B).
const char *const kEan13Sets[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
// UPC-E digit sets for number system 0, chosen by the check digit.
const char *const kUpcESets[10] = {"GGGLLL", "GGLGLL", "GGLLGL", "GGLLLG", "GLGGLL",
                                   "GLLGGL", "GLLLGG", "GLGLGL", "GLGLLG", "GLLGLG"};
// EAN-5 add-on sets chosen by its checksum.
const char *const kEan5Sets[10] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL",
                                   "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};
// EAN-2 add-on sets chosen by its value modulo 4.
const char *const kEan2Sets[4] = {"LL", "LG", "GL", "GG"};

constexpr const char *kGuard = "111";            // 101
constexpr const char *kCentreGuard = "11111";    // 01010
constexpr const char *kUpcEEndGuard = "111111";  // 010101
constexpr const char *kAddOnGuard = "112";       // 1011
constexpr const char *kAddOnSeparator = "11";    // 01
constexpr int kAddOnGap = 10;

void AddDigit(uint8_t digit, char set, KxBarRow &row) {
  if (set == 'G')
    row.AddReversed(kDigitWidths[digit]);
  else
    row.Add(kDigitWidths[digit]);
}

void AddDigits(const uint8_t *digits, const char *sets, KxBarRow &row) {
  for (int i = 0; sets[i] != '\0'; ++i) AddDigit(digits[i], sets[i], row);
}

// The add-on digits that follow the first mainCount values, if any.
void AddAddOn(const KxSymbolValues &values, size_t mainCount, KxBarRow &row) {
  const size_t count = values.size() - mainCount;
  if (count == 0) return;
  const uint8_t *d = values.data() + mainCount;
  const char *sets;
  if (count == 2) {
    sets = kEan2Sets[(d[0] * 10 + d[1]) % 4];
  } else {
    const int checksum = (3 * (d[0] + d[2] + d[4]) + 9 * (d[1] + d[3])) % 10;
    sets = kEan5Sets[checksum];
  }
  row.AddElement(kAddOnGap);
  row.Add(kAddOnGuard);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) row.Add(kAddOnSeparator);
    AddDigit(d[i], sets[i], row);
  }
}

// Digits of the main symbol, its check digit computed and appended, then
// the add-on; mainDigits of the data are used, the length rules checked by
// the caller.
bool Prepare(std::string_view data, size_t mainDigits, int addOn, KxSymbolValues &values) {
  if (!DigitsOnly(data)) return false;
  AppendDigits(data.substr(0, mainDigits), values);
  values.push_back(Mod10CheckDigit(values.data(), values.size()));
  if (addOn > 0) AppendDigits(data.substr(mainDigits), values);
  return true;
}

// Without an add-on, data of minimum to maximum digits; with one, exactly
// the main digits and the add-on's.
bool LengthAllowed(std::string_view data, size_t minimum, size_t maximum, size_t mainDigits,
                   int addOn) {
  if (addOn > 0) {
    if (data.size() == mainDigits + static_cast<size_t>(addOn)) return true;
    return Reject("%zu digits, %zu + %d of the add-on expected", data.size(), mainDigits, addOn);
  }
  if (data.size() >= minimum && data.size() <= maximum) return true;
  if (minimum == maximum) return Reject("%zu digits, %zu expected", data.size(), minimum);
  return Reject("%zu digits, %zu to %zu expected", data.size(), minimum, maximum);
}

}  // namespace

bool ValidateUpcA(std::string_view data, int addOn, KxSymbolValues &values) {
  if (!LengthAllowed(data, 11, data.size(), 11, addOn)) return false;
  values.push_back(0);
  return Prepare(data, 11, addOn, values);
}

bool ValidateUpcE(std::string_view data, int addOn, KxSymbolValues &values) {
  if (!LengthAllowed(data, 6, data.size(), 6, addOn) || !DigitsOnly(data)) return false;
  AppendDigits(data.substr(0, 6), values);
  // Zero suppression: the last body digit says where the zeros of the UPC-A
  // number were left out.
  const uint8_t *b = values.data();
  uint8_t upcA[11] = {0, b[0], b[1]};
  if (b[5] <= 2) {
    upcA[3] = b[5];
    upcA[8] = b[2], upcA[9] = b[3], upcA[10] = b[4];
  } else if (b[5] == 3) {
    upcA[3] = b[2];
    upcA[9] = b[3], upcA[10] = b[4];
  } else if (b[5] == 4) {
    upcA[3] = b[2], upcA[4] = b[3];
    upcA[10] = b[4];
  } else {
    upcA[3] = b[2], upcA[4] = b[3], upcA[5] = b[4];
    upcA[10] = b[5];
  }
  values.push_back(Mod10CheckDigit(upcA, 11));
  if (addOn > 0) AppendDigits(data.substr(6), values);
  return true;
}

bool ValidateEan13(std::string_view data, int addOn, KxSymbolValues &values) {
  return LengthAllowed(data, 12, 13, 12, addOn) && Prepare(data, 12, addOn, values);
}

bool ValidateEan8(std::string_view data, int addOn, KxSymbolValues &values) {
  return LengthAllowed(data, 7, 8, 7, addOn) && Prepare(data, 7, addOn, values);
}

void EncodeEan13(const KxSymbolValues &values, KxBarRow &row) {
  const uint8_t *d = values.data();
  row.Add(kGuard);
  AddDigits(d + 1, kEan13Sets[d[0]], row);
  row.Add(kCentreGuard);
  AddDigits(d + 7, "RRRRRR", row);
  row.Add(kGuard);
  AddAddOn(values, 13, row);
}

void EncodeEan8(const KxSymbolValues &values, KxBarRow &row) {
  row.Add(kGuard);
  AddDigits(values.data(), "LLLL", row);
  row.Add(kCentreGuard);
  AddDigits(values.data() + 4, "RRRR", row);
  row.Add(kGuard);
  AddAddOn(values, 8, row);
}

void EncodeUpcE(const KxSymbolValues &values, KxBarRow &row) {
  row.Add(kGuard);
  AddDigits(values.data(), kUpcESets[values[6]], row);
  row.Add(kUpcEEndGuard);
  AddAddOn(values, 7, row);
}

}  // namespace morvane
