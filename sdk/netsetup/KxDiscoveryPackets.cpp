/*
 * Builds the two discovery queries and turns a reply of either protocol into the caller's texts. A
 * reply is accepted only at its protocol's exact size, so the fixed MAC and name offsets always
 * lie inside the datagram.
 */
#include "netsetup/KxDiscoveryPackets.h"

#include <cstring>

#include "netsetup/KxAddressText.h"
#include "netsetup/KxConfigPackets.h"

namespace morvane {

namespace {

// Configuration protocol: header, MAC at 14, a name field of 128 bytes at
// 56 that ends the reply.
constexpr size_t kConfigReplySize = 184;
constexpr size_t kConfigMacOffset = 14;
constexpr size_t kConfigNameOffset = 56;
// 184 - 56 = 128 bytes, running to the end of the reply.
constexpr size_t kConfigNameField = kConfigReplySize - kConfigNameOffset;

// Firmware protocol: "STR_BCAS", then "T" at 8; MAC at 78; no name.
constexpr size_t kFirmwareReplySize = 302;
constexpr char kFirmwarePrefix[] = "STR_BCAS";
// 8, because the literal's terminating zero is not part of the prefix.
constexpr size_t kFirmwarePrefixSize = sizeof kFirmwarePrefix - 1;
constexpr size_t kFirmwareMacOffset = 78;

}  // namespace

std::vector<uint8_t> ConfigDiscoveryQuery() {
  return ConfigPacket(kConfigQuery, {0x03, 0x00, 0x00, 0x01}, {});
}

std::vector<uint8_t> FirmwareDiscoveryQuery() {
  static const char kText[] = "STR_BCAST\0\0\0\0\0\0\0RQ1.0.0\0\x00\x1C\x64\x31";
  // Subtracting one drops only the literal's terminating zero. The zeros inside the text are kept,
  // which a strlen-based copy would cut off.
  return std::vector<uint8_t>(kText, kText + sizeof kText - 1);
}

bool ParseDiscoveryReply(const uint8_t *bytes, size_t size, uint32_t fromAddress,
                         KxDiscoveredPrinter *out) {
  const uint8_t *mac = nullptr;
  std::string name;
  if (size == kConfigReplySize && HasConfigHeader(bytes, size, kConfigQueryReply)) {
    mac = bytes + kConfigMacOffset;
    const char *field = reinterpret_cast<const char *>(bytes + kConfigNameOffset);
    // strnlen is bounded by the field, so a name without a zero takes all 128 bytes and reads
    // nothing past the reply.
    name.assign(field, strnlen(field, kConfigNameField));
  } else if (size == kFirmwareReplySize &&
             std::memcmp(bytes, kFirmwarePrefix, kFirmwarePrefixSize) == 0 &&
             bytes[kFirmwarePrefixSize] == 'T') {
    mac = bytes + kFirmwareMacOffset;
  } else {
    return false;
  }
  out->mac = MacText(mac);
  out->ip = IPv4Text(fromAddress);
  // Firmware replies carry no name, so the address stands in for it.
  out->name = name.empty() ? out->ip : name;
  return true;
}

}  // namespace morvane
