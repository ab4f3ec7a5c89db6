/*
 * Parses and prints MAC and dotted IPv4 text. Each parser builds its bytes in a local array and
 * copies them out only after the whole text has passed, so a refusal leaves the caller's array as
 * it was.
 */
#include "netsetup/KxAddressText.h"
#include "platform/last_error.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace morvane {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseMacText(const char *text, uint8_t mac[6]) {
  // 6 pairs and 5 separators.
  constexpr size_t kLength = 6 * 2 + 5;
  if (text == nullptr) return Refuse("MAC address is NULL");
  if (std::strlen(text) != kLength)
    return Refuse("MAC address \"%s\": six hex pairs with separators expected", text);
  uint8_t bytes[6];
  for (size_t i = 0; i < 6; ++i) {
    const char *pair = text + i * 3;
    const int high = HexValue(pair[0]), low = HexValue(pair[1]);
    // Each of the first five pairs must be followed by a non-hex character, and these separators
    // need not match, so "00-1A:2B-3C-4D-5E" passes. A text with an extra hex digit fails here.
    if (high < 0 || low < 0 || (i < 5 && HexValue(pair[2]) >= 0))
      return Refuse("MAC address \"%s\": six hex pairs with separators expected", text);
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  std::memcpy(mac, bytes, sizeof bytes);
  return true;
}

bool ParseIPv4Text(const char *text, uint8_t address[4]) {
  if (text == nullptr) return Refuse("IPv4 address is NULL");
  uint8_t bytes[4];
  const char *p = text;
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != '.') return Refuse("\"%s\" is not a dotted IPv4 address", text);
    unsigned value = 0;
    size_t digits = 0;
    // At most three digits are read, so "1234" stops at the fourth and then fails the dot or end
    // check. Leading zeros are accepted: "010" reads as 10.
    for (; std::isdigit(static_cast<unsigned char>(*p)) && digits < 3; ++p, ++digits)
      value = value * 10 + static_cast<unsigned>(*p - '0');
    if (digits == 0 || value > 255) return Refuse("\"%s\" is not a dotted IPv4 address", text);
    bytes[i] = static_cast<uint8_t>(value);
  }
  if (*p != '\0') return Refuse("\"%s\" is not a dotted IPv4 address", text);
  std::memcpy(address, bytes, sizeof bytes);
  return true;
}

std::string MacText(const uint8_t mac[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

std::string IPv4Text(uint32_t networkOrder) {
  uint8_t b[4];
  // Copying the bytes in memory order puts the first octet first on any host, because network
  // order stores it first.
  std::memcpy(b, &networkOrder, sizeof b);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

}  // namespace morvane
