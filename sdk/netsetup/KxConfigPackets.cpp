/*
 * Builds the set and confirm requests of the configuration protocol and recognises their replies.
 * ConfigPacket lays out the header and the data. Each request builder parses the caller's MAC and
 * addresses, fills the data and, through Finish, records the exact reply length and where the
 * reply repeats the MAC. IsReplyTo later checks a datagram against those recorded values and
 * against the request's own identifier bytes.
 */
#include "netsetup/KxConfigPackets.h"

#include <cstring>

#include "netsetup/KxAddressText.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

constexpr uint8_t kMagic[5] = {'E', 'P', 'S', 'O', 'N'};
// Offsets within the 14-byte header: the type letter, the identifier, and the big-endian data
// length.
constexpr size_t kTypeOffset = 5, kIdOffset = 6, kLengthOffset = 10;
constexpr size_t kNameField = 128;

const KxConfigId kConfirmId = {0x00, 0x00, 0x01, 0x00};
const KxConfigId kSetIPId = {0x00, 0x00, 0x00, 0x10};
const KxConfigId kSetNameId = {0x03, 0x00, 0x00, 0x00};

uint32_t BigEndian32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void Append(std::vector<uint8_t> &to, const uint8_t *bytes, size_t count) {
  to.insert(to.end(), bytes, bytes + count);
}

// The request and its reply's shape; the MAC is the request's.
void Finish(const KxConfigId &id, const std::vector<uint8_t> &data, uint32_t replyDataLength,
            size_t replyMacOffset, KxConfigRequest *out) {
  out->bytes = ConfigPacket(kConfigSet, id, data);
  out->replyDataLength = replyDataLength;
  out->replyMacOffset = replyMacOffset;
}

}  // namespace

std::vector<uint8_t> ConfigPacket(uint8_t type, const KxConfigId &id,
                                  const std::vector<uint8_t> &data) {
  // Magic (5), type (1), identifier (4) and length (4) make 14 bytes before the data, so empty
  // data gives a bare header.
  std::vector<uint8_t> packet(kMagic, kMagic + sizeof kMagic);
  packet.push_back(type);
  Append(packet, id.data(), id.size());
  const uint32_t length = static_cast<uint32_t>(data.size());
  const uint8_t lengthBytes[4] = {static_cast<uint8_t>(length >> 24),
                                  static_cast<uint8_t>(length >> 16),
                                  static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  Append(packet, lengthBytes, sizeof lengthBytes);
  Append(packet, data.data(), data.size());
  return packet;
}

bool HasConfigHeader(const uint8_t *bytes, size_t size, uint8_t type) {
  // Requiring size > kTypeOffset guarantees at least 6 bytes, so both the magic comparison and the
  // type byte stay inside the buffer.
  return size > kTypeOffset && std::memcmp(bytes, kMagic, sizeof kMagic) == 0 &&
         bytes[kTypeOffset] == type;
}

bool ConfirmConfigurationRequest(const char *mac, KxConfigRequest *out) {
  if (!ParseMacText(mac, out->mac.data())) return false;
  std::vector<uint8_t> data(out->mac.begin(), out->mac.end());
  const uint8_t tail[] = {0x01, 0x00, 0x12, 0x00, 0x00};
  Append(data, tail, sizeof tail);
  // The data is the MAC plus five fixed bytes, 11 in all. The reply must be 14 + 11 = 25 bytes,
  // with the MAC right after the header.
  Finish(kConfirmId, data, 11, kConfigHeaderSize, out);
  return true;
}

bool SetIPRequest(const char *mac, int mode, const char *ip, const char *mask, const char *gateway,
                  KxConfigRequest *out) {
  uint8_t addresses[3][4];
  if (!ParseMacText(mac, out->mac.data()) || !ParseIPv4Text(ip, addresses[0]) ||
      !ParseIPv4Text(mask, addresses[1]) || !ParseIPv4Text(gateway, addresses[2]))
    return false;
  std::vector<uint8_t> data = {0x01};
  Append(data, out->mac.data(), out->mac.size());
  const uint8_t modeCode[2] = {static_cast<uint8_t>(mode == 0 ? 0x80 : 0x00),
                               static_cast<uint8_t>(mode == 0 ? 0x08 : 0x0C)};
  Append(data, modeCode, sizeof modeCode);
  // Address, mask and gateway follow in that order: 1 + 6 + 2 + 12 = 21 data bytes, and the
  // expected reply is 14 + 23 = 37 bytes.
  for (const uint8_t *address : addresses) Append(data, address, 4);
  // The reply carries two bytes more, and its MAC after the leading 01.
  Finish(kSetIPId, data, 23, kConfigHeaderSize + 1, out);
  return true;
}

bool SetNameRequest(const char *mac, const char *name, KxConfigRequest *out) {
  if (name == nullptr) return Refuse("printer name is NULL");
  if (!ParseMacText(mac, out->mac.data())) return false;
  std::vector<uint8_t> data(out->mac.begin(), out->mac.end());
  // At most 127 bytes are copied, and resize pads the data to 6 + 128 bytes with zeros, so the
  // field always ends in a zero. A 200-byte name keeps its first 127 bytes.
  const size_t length = strnlen(name, kNameField - 1);
  Append(data, reinterpret_cast<const uint8_t *>(name), length);
  data.resize(out->mac.size() + kNameField, 0);
  // The reply, 14 + 134 = 148 bytes, is the largest of the three.
  Finish(kSetNameId, data, 134, kConfigHeaderSize, out);
  return true;
}

bool IsReplyTo(const KxConfigRequest &request, const uint8_t *bytes, size_t size) {
  const size_t total = kConfigHeaderSize + request.replyDataLength;
  // The exact size is checked first, so every later read falls within size. The last bounds check
  // guards the MAC comparison.
  return size == total && HasConfigHeader(bytes, size, kConfigSetReply) &&
         std::memcmp(bytes + kIdOffset, request.bytes.data() + kIdOffset, 4) == 0 &&
         BigEndian32(bytes + kLengthOffset) == request.replyDataLength &&
         request.replyMacOffset + request.mac.size() <= size &&
         std::memcmp(bytes + request.replyMacOffset, request.mac.data(), request.mac.size()) == 0;
}

}  // namespace morvane
