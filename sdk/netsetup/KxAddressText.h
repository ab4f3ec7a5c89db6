#pragma once
#include <cstdint>
#include <string>

namespace morvane {

// Well-formed MAC text: six two-digit hexadecimal numbers, each separated
// from the next by one character that is not a hexadecimal digit
// ("00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e"). The bytes in text order;
// false, mac untouched, for anything else.
bool ParseMacText(const char *text, uint8_t mac[6]);
// Well-formed IPv4 text: four decimal numbers 0 to 255 of one to three
// digits, separated by dots. The bytes in text order (192.168.1.10 gives
// C0 A8 01 0A); false, address untouched, for anything else.
bool ParseIPv4Text(const char *text, uint8_t address[4]);

// "00-1A-2B-3C-4D-5E"
std::string MacText(const uint8_t mac[6]);
// "192.168.1.10" from an address in network order.
std::string IPv4Text(uint32_t networkOrder);

}  // namespace morvane
