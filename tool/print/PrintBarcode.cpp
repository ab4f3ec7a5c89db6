/*
 * Checks barcode data against what each GS k m symbology from 65 to 73 accepts. checkBarcodeData
 * dispatches on m. UPC-A and the EANs are digits with an optional check digit. UPC-E is expanded
 * to UPC-A to find its check digit. Code 39 and Codabar's body are limited to fixed character
 * sets, and Code 93 and Code 128 to ASCII. Each helper stops at the first problem and writes a
 * message naming it into error.
 */
#include "PrintBarcode.h"

#include <algorithm>
#include <cstring>

namespace {

bool allDigits(const std::string &data) {
  return std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The UPC/EAN check digit of the digits before it: weights 3 and 1 from the
// right.
char checkDigit(const std::string &digits) {
  // Weights alternate 3, 1, 3, … from the rightmost digit: for "1234" the sum is 4·3 + 3·1 + 2·3 +
  // 1·1 = 22, and (10 − 2) % 10 gives 8; the outer % 10 turns a remainder of 0 into digit 0
  // instead of 10.
  int sum = 0;
  int weight = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = 4 - weight;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// UPC-E's digits as the UPC-A they stand for (number system and six digits).
std::string upcEToA(const std::string &e) {
  // e holds the number system and then six digits; the last of the six decides where the zeros go.
  // For example "0123453" ends in 3, so it becomes "0" + "123" + "00000" + "45" = "01230000045",
  // eleven digits ready for checkDigit.
  const std::string d = e.substr(1, 6);
  const char last = d[5];
  std::string body;
  if (last <= '2') {
    body = d.substr(0, 2) + last + "0000" + d.substr(2, 3);
  } else if (last == '3') {
    body = d.substr(0, 3) + "00000" + d.substr(3, 2);
  } else if (last == '4') {
    body = d.substr(0, 4) + "00000" + d.substr(4, 1);
  } else {
    body = d.substr(0, 5) + "0000" + last;
  }
  return e.substr(0, 1) + body;
}

// Digits, one of the lengths, and the check digit when the longer length
// carries it.
bool checkUpcEan(const char *name, const std::string &data, size_t bare, std::string *error) {
  // bare is the length without the check digit (11 for UPC-A, 12 for EAN-13, 7 for EAN-8), and the
  // message names both allowed lengths.
  if (!allDigits(data) || (data.size() != bare && data.size() != bare + 1)) {
    *error = std::string(name) + " data must be " + std::to_string(bare) + " digits, or " +
             std::to_string(bare + 1) + " with the check digit";
    return false;
  }
  if (data.size() == bare) return true;
  const char wanted = checkDigit(data.substr(0, bare));
  if (data.back() == wanted) return true;
  *error =
      std::string(name) + " check digit of '" + data + "' is " + data.back() + ", not " + wanted;
  return false;
}

bool checkUpcE(const std::string &data, std::string *error) {
  // Six digits alone, or with number system 0 or 1 first and the check
  // digit last.
  if (!allDigits(data) || data.size() < 6 || data.size() > 8 ||
      (data.size() > 6 && data[0] != '0' && data[0] != '1')) {
    *error = "upc-e data must be 6 digits, or 7 or 8 beginning with 0 or 1";
    return false;
  }
  // Six or seven digits carry no check digit, so only eight are checked further.
  if (data.size() != 8) return true;
  // The eighth digit must be the check digit of the UPC-A that the first seven expand to.
  const char wanted = checkDigit(upcEToA(data.substr(0, 7)));
  if (data.back() == wanted) return true;
  *error = "upc-e check digit of '" + data + "' is " + data.back() + ", not " + wanted;
  return false;
}

bool checkCharacters(const char *name, const std::string &data, const char *allowed,
                     std::string *error) {
  for (char c : data) {
    // strchr finds the terminator for a NUL byte, so NUL is refused explicitly instead of counting
    // as allowed.
    if (c != '\0' && std::strchr(allowed, c) != nullptr) continue;
    *error = std::string(name) + " cannot hold '" + c + "' (only " + allowed + ")";
    return false;
  }
  return true;
}

bool checkAscii(const char *name, const std::string &data, std::string *error) {
  for (char c : data) {
    // The cast makes bytes with the high bit set compare as 128 or more even where char is signed.
    if (static_cast<unsigned char>(c) < 0x80) continue;
    *error = std::string(name) + " data must be ASCII";
    return false;
  }
  return true;
}

bool checkCodabar(const std::string &data, std::string *error) {
  // Start and stop characters are accepted in either letter case; the NUL test keeps strchr's
  // terminator from matching.
  const auto isStop = [](char c) { return std::strchr("ABCDabcd", c) != nullptr && c != '\0'; };
  if (data.size() < 3 || !isStop(data.front()) || !isStop(data.back())) {
    *error = "codabar data must begin and end with A, B, C or D, with data between";
    return false;
  }
  // Only the characters between the start and stop characters are held to the data set.
  return checkCharacters("codabar", data.substr(1, data.size() - 2), "0123456789-$:/.+", error);
}

}  // namespace

// For m outside 65 to 73 the result is true and error is left untouched.
bool checkBarcodeData(int m, const std::string &data, std::string *error) {
  switch (m) {
    case 65: return checkUpcEan("upc-a", data, 11, error);
    case 66: return checkUpcE(data, error);
    case 67: return checkUpcEan("ean-13", data, 12, error);
    case 68: return checkUpcEan("ean-8", data, 7, error);
    case 69:
      return checkCharacters("code39", data, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./", error);
    case 70:
      // ITF encodes digits in pairs, so the count must be even.
      if (allDigits(data) && data.size() % 2 == 0) return true;
      *error = "itf data must be an even number of digits";
      return false;
    case 71: return checkCodabar(data, error);
    case 72: return checkAscii("code93", data, error);
    case 73: return checkAscii("code128", data, error);
    default: return true;
  }
}
