#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

// The configuration protocol of network printers (UDP port 3289). Every
// packet has a 14-byte header: "EPSON", a type letter, four request
// identifier bytes that a reply repeats, and the data length (32 bits,
// big-endian); the data follows.
constexpr uint16_t kConfigPort = 3289;
constexpr size_t kConfigHeaderSize = 14;
constexpr uint8_t kConfigQuery = 'Q', kConfigQueryReply = 'q';
constexpr uint8_t kConfigSet = 'S', kConfigSetReply = 's';
using KxConfigId = std::array<uint8_t, 4>;

std::vector<uint8_t> ConfigPacket(uint8_t type, const KxConfigId &id,
                                  const std::vector<uint8_t> &data);
// Whether bytes start with "EPSON" and this type letter.
bool HasConfigHeader(const uint8_t *bytes, size_t size, uint8_t type);

// A set or confirm request, and where its reply must show the MAC.
struct KxConfigRequest {
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 6> mac{};
  uint32_t replyDataLength = 0;
  size_t replyMacOffset = 0;
};

// Each builds its request from well-formed texts (see KxAddressText.h);
// false for any other text, so that nothing is sent on a guess.
bool ConfirmConfigurationRequest(const char *mac, KxConfigRequest *out);
// mode 0 sends the mode code 80 08, any other 00 0C; the printer gives them
// their meaning.
bool SetIPRequest(const char *mac, int mode, const char *ip, const char *mask, const char *gateway,
                  KxConfigRequest *out);
// The name's first 127 bytes at most, in a field of 128 that always ends in
// a zero.
bool SetNameRequest(const char *mac, const char *name, KxConfigRequest *out);

// Whether a datagram is the printer's reply to request: a set reply with
// the request's identifier bytes, the expected data length, no more bytes
// than that and the request's MAC.
bool IsReplyTo(const KxConfigRequest &request, const uint8_t *bytes, size_t size);

}  // namespace morvane
