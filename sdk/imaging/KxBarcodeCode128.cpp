#include "imaging/KxBarcodeCode128.h"

#include <algorithm>
#include <string>

namespace morvane {

namespace {

enum CodeSet { kSetA, kSetB, kSetC };

// Code words with a meaning of their own.
constexpr uint8_t kFnc3 = 96;
constexpr uint8_t kFnc2 = 97;
constexpr uint8_t kShift = 98;
constexpr uint8_t kCodeC = 99;
constexpr uint8_t kCodeB = 100;  // FNC4 in set B
constexpr uint8_t kCodeA = 101;  // FNC4 in set A
constexpr uint8_t kFnc1 = 102;
constexpr uint8_t kStartA = 103;
constexpr uint8_t kStartB = 104;
constexpr uint8_t kStartC = 105;
constexpr int kModulus = 103;

constexpr size_t kGtinBody = 13;
constexpr size_t kGtinMaxDigits = 100;

// Bar, space, bar, space, bar, space of code words 0 to 105 in modules (11
// in all); the stop character has a seventh element.
const char *const kPatterns[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char *kStop = "2331112";

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

bool CanCode(CodeSet set, uint8_t b) { return set == kSetA ? b < 0x60 : b >= 0x20 && b < 0x80; }

uint8_t Value(CodeSet set, uint8_t b) {
  return static_cast<uint8_t>(set == kSetA && b < 0x20 ? b + 64 : b - 32);
}

CodeSet Other(CodeSet set) { return set == kSetA ? kSetB : kSetA; }

size_t DigitRun(std::string_view data, size_t from) {
  size_t end = from;
  while (end < data.size() && IsDigit(static_cast<uint8_t>(data[end]))) ++end;
  return end - from;
}

void AppendCheck(KxSymbolValues &values) {
  int sum = values[0];
  for (size_t i = 1; i < values.size(); ++i)
    sum = (sum + static_cast<int>(i) * values[i]) % kModulus;
  values.push_back(static_cast<uint8_t>(sum));
}

// The automatic code sets: C for runs of four digits or more, SHIFT for a
// lone byte of the other of A and B, CODE A or CODE B otherwise.
void EncodeAutomatic(std::string_view data, bool gs1, KxSymbolValues &values) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
  const size_t leadingDigits = DigitRun(data, 0);
  CodeSet set = at(0) < 0x20                                         ? kSetA
                : leadingDigits >= 4 || leadingDigits == data.size() ? kSetC
                                                                     : kSetB;
  values.push_back(set == kSetA ? kStartA : set == kSetB ? kStartB : kStartC);
  if (gs1) values.push_back(kFnc1);
  for (size_t i = 0; i < data.size();) {
    const uint8_t b = at(i);
    const bool hasNext = i + 1 < data.size();
    if (set == kSetC) {
      if (IsDigit(b) && hasNext && IsDigit(at(i + 1))) {
        values.push_back(static_cast<uint8_t>((b - '0') * 10 + at(i + 1) - '0'));
        i += 2;
        continue;
      }
      // A lone digit goes on in B; other bytes in A only when they and the
      // byte after them are control characters.
      set = !IsDigit(b) && b < 0x20 && hasNext && at(i + 1) < 0x20 ? kSetA : kSetB;
      values.push_back(set == kSetA ? kCodeA : kCodeB);
      continue;
    }
    const size_t run = DigitRun(data, i);
    if (run >= 4) {
      if (run % 2 != 0) {
        values.push_back(Value(set, b));
        ++i;
      }
      values.push_back(kCodeC);
      set = kSetC;
      continue;
    }
    if (CanCode(set, b)) {
      values.push_back(Value(set, b));
      ++i;
      continue;
    }
    // Only this byte needs the other set when the next one needs this set.
    const bool nextOnlyHere = hasNext && CanCode(set, at(i + 1)) && !CanCode(Other(set), at(i + 1));
    if (nextOnlyHere) {
      values.push_back(kShift);
      values.push_back(Value(Other(set), b));
      ++i;
      continue;
    }
    set = Other(set);
    values.push_back(set == kSetA ? kCodeA : kCodeB);
  }
  AppendCheck(values);
}

}  // namespace

bool ValidateCode128(std::string_view data, int variant, KxSymbolValues &values) {
  for (const char c : data)
    if (static_cast<uint8_t>(c) > 0x7F) return Reject("%s is not ASCII", ShownByte(c).c_str());
  if (variant != 2) {
    EncodeAutomatic(data, variant == 1, values);
    return true;
  }
  if (data.size() < kGtinBody)
    return Reject("%zu digits, a GTIN needs at least %zu", data.size(), kGtinBody);
  if (!DigitsOnly(data)) return false;
  std::string digits(data.substr(0, kGtinMaxDigits));
  KxSymbolValues body;
  AppendDigits(digits.substr(0, kGtinBody), body);
  digits.push_back(static_cast<char>('0' + Mod10CheckDigit(body.data(), body.size())));
  EncodeAutomatic(digits, false, values);
  return true;
}

bool ValidateCode128Explicit(std::string_view data, int, KxSymbolValues &values) {
  CodeSet set = kSetB;
  size_t i = 0;
  const auto byteAt = [&](size_t k) { return static_cast<uint8_t>(data[k]); };
  if (byteAt(0) >= 0x97 && byteAt(0) <= 0x99) {
    set = static_cast<CodeSet>(byteAt(0) - 0x97);
    i = 1;
  }
  values.push_back(static_cast<uint8_t>(kStartA + set));
  bool shifted = false;
  for (; i < data.size(); ++i) {
    const uint8_t b = byteAt(i);
    if (shifted) {
      // The shifted byte is data of the other of A and B.
      if (b > 0x7F || !CanCode(Other(set), b))
        return Reject("%s after SHIFT is not in the other code set", ShownByte(data[i]).c_str());
      values.push_back(Value(Other(set), b));
      shifted = false;
      continue;
    }
    if (b >= 0x90 && b <= 0x96) {
      // Code words 96 to 101 are digit pairs in C, and 100 and 101 are FNC4
      // in B and A: there they would not mean what the caller asked for.
      static constexpr uint8_t kControl[7] = {kFnc3, kFnc2, kShift, kCodeC, kCodeB, kCodeA, kFnc1};
      const uint8_t word = kControl[b - 0x90];
      const bool meansOther = (set == kSetC && word < kCodeB) || (set == kSetB && word == kCodeB) ||
                              (set == kSetA && word == kCodeA);
      if (meansOther) return Reject("control byte 0x%02X means something else in this code set", b);
      values.push_back(word);
      if (word == kShift) shifted = true;
      if (word == kCodeC) set = kSetC;
      if (word == kCodeB) set = kSetB;
      if (word == kCodeA) set = kSetA;
      continue;
    }
    if (b > 0x7F) return Reject("%s is not ASCII", ShownByte(data[i]).c_str());
    if (set == kSetC) {
      if (!IsDigit(b) || i + 1 >= data.size() || !IsDigit(byteAt(i + 1)))
        return Reject("code set C takes digit pairs: byte %zu does not start one", i + 1);
      values.push_back(static_cast<uint8_t>((b - '0') * 10 + byteAt(i + 1) - '0'));
      ++i;
      continue;
    }
    if (!CanCode(set, b))
      return Reject("%s is not in code set %c", ShownByte(data[i]).c_str(), 'A' + set);
    values.push_back(Value(set, b));
  }
  if (shifted) return Reject("SHIFT at the end has no byte to shift");
  AppendCheck(values);
  return true;
}

void EncodeCode128(const KxSymbolValues &values, KxBarRow &row) {
  for (const uint8_t v : values) row.Add(kPatterns[v]);
  row.Add(kStop);
}

}  // namespace morvane
