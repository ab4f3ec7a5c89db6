#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

// The two discovery protocols: the configuration protocol's query (port
// 3289, see KxConfigPackets.h) and the printer firmware's (port 22222).
constexpr uint16_t kFirmwareDiscoveryPort = 22222;

// 14 bytes: "EPSON", "Q", 03 00 00 01, no data.
std::vector<uint8_t> ConfigDiscoveryQuery();
// 28 bytes: "STR_BCAST", seven zeros, "RQ1.0.0", a zero, 00 1C 64 31.
std::vector<uint8_t> FirmwareDiscoveryQuery();

// What a discovery reply reports, as the texts handed to the caller.
struct KxDiscoveredPrinter {
  std::string mac;   // "00-1A-2B-3C-4D-5E"
  std::string ip;    // the sender's address, "192.168.1.10"
  std::string name;  // at most 128 bytes, never holding a zero; ip when none
};

// Checks a datagram from fromAddress (IPv4, network order) against both
// reply formats. Replies come from anyone on the network: only the bytes
// within size are read, and the name stops at its field's end whether or
// not the field holds a zero.
bool ParseDiscoveryReply(const uint8_t *bytes, size_t size, uint32_t fromAddress,
                         KxDiscoveredPrinter *out);

}  // namespace morvane
