#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

// CRC-8/MAXIM: initial 0, reflected polynomial 0x8C, no final XOR.
uint8_t Crc8Maxim(const uint8_t *bytes, size_t count);

// The lengths of the zero-filled datagrams of one provisioning pass, in
// sending order: the guide field 50 times, the magic field 20 times, then
// the prefix and sequence fields 30 times.
std::vector<uint16_t> AirkissLengths(const std::string &ssid, const std::string &password,
                                     uint8_t randomByte);

}  // namespace morvane
