// The network printer's side of the wire: requests recognised, replies
// built (good and hostile ones). Written from the wire format alone.
#pragma once

#include "morvane_sim/netprinter_config.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvsim::net {

constexpr uint16_t kConfigPort = 3289;
constexpr uint16_t kFirmwarePort = 22222;
constexpr uint16_t kProvisioningPort = 10000;

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;
using RequestId = std::array<uint8_t, 4>;

enum class RequestKind { kNone, kDiscovery, kConfirm, kSetAddress, kSetName };

// A configuration-protocol request ("EPSON", type, identifier, big-endian
// length, data), checked for its identifier, length and size.
struct ConfigRequest {
  RequestKind kind = RequestKind::kNone;
  RequestId id{};
  Mac mac{};   // whom it addresses; none for a discovery
  Bytes data;  // as sent
};

ConfigRequest parse_config_request(const uint8_t *bytes, size_t size);
// The 28-byte query of port 22222, exactly.
bool is_firmware_query(const uint8_t *bytes, size_t size);

// 184 bytes: MAC at 14, the address settings at 20 (address, mask, gateway,
// mode code), the name in a zero-padded field of 128 bytes at 56.
Bytes discovery_reply(const RequestId &id, const Mac &mac, const NetPrinterState &state);
// 302 bytes: "STR_BCAST", MAC at 78.
Bytes firmware_reply(const Mac &mac);
// The set reply: the request's data with mac in it (and two status bytes
// after a set-address), the name field as now stored for a set-name.
Bytes set_reply(const ConfigRequest &request, const Mac &mac, const NetPrinterState &state);

// What --malformed sends in place of each good reply. Of the discovery
// variants, two are well-formed and must be reported: one whose name field
// holds 128 bytes and no zero (under a data length of 0xFFFFFFFF), one whose
// name is empty.
std::vector<Bytes> hostile_discovery_replies(const Bytes &good);
std::vector<Bytes> hostile_firmware_replies(const Bytes &good);
std::vector<Bytes> hostile_set_replies(const Bytes &good);

// "02-4D-56-00-00-01"
std::string mac_text(const Mac &mac);
// "netprinter 02-4D-56-00-00-01 udp 0.0.0.0:3289,22222,10000"
std::string description(const NetPrinterConfig &config);
// The 4 bytes of a dotted address, zeros for "" or nonsense.
std::array<uint8_t, 4> address_bytes(const std::string &text);

}  // namespace mvsim::net
