/*
 * Builds and parses the printer's wire formats. Configuration packets have a 14-byte header (a
 * five-byte magic, a type letter, a four-byte request id and a big-endian data length) followed by
 * the data. Firmware discovery uses fixed-size byte blocks. parse_config_request sets a kind only
 * when magic, length and id all agree. The reply builders fill fixed layouts from the state, and
 * the hostile functions derive malformed variants of a good reply.
 */
#include "netprinter/netprinter_packets.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mvsim::net {

namespace {

constexpr char kMagic[] = "EPSON";
// Header size: 5 magic bytes, 1 type letter, 4 id bytes and 4 length bytes.
constexpr size_t kHeader = 14;
constexpr size_t kNameOffset = 56;
constexpr size_t kNameField = 128;
constexpr size_t kDiscoveryReplySize = kNameOffset + kNameField;  // 184
constexpr size_t kFirmwareReplySize = 302;
constexpr size_t kFirmwareMacOffset = 78;
// Beyond every receive buffer of a host; what a host reads of it stays in
// its buffer, so it is filled with bytes that would lengthen a name read
// past its field in the next reply.
constexpr size_t kOversized = 5000;
constexpr uint8_t kOversizedFill = 'Y';

// A set request matches an entry only when both its id and its exact data length agree, which also
// keeps the MAC offset plus 6 within the data.
struct SetKind {
  RequestKind kind;
  RequestId id;
  uint32_t length;    // of the request's data
  size_t mac_offset;  // within the data
};

const SetKind kSetKinds[] = {
    {RequestKind::kConfirm, {0x00, 0x00, 0x01, 0x00}, 11, 0},
    {RequestKind::kSetAddress, {0x00, 0x00, 0x00, 0x10}, 21, 1},
    {RequestKind::kSetName, {0x03, 0x00, 0x00, 0x00}, 134, 0},
};
const RequestId kDiscoveryId = {0x03, 0x00, 0x00, 0x01};

// For example, bytes 00 00 00 15 give 21.
uint32_t read_be32(const uint8_t *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void write_be32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// For example, empty data gives a 14-byte packet whose length field is 0.
Bytes packet(char type, const RequestId &id, const Bytes &data) {
  Bytes out(kMagic, kMagic + 5);
  out.push_back(static_cast<uint8_t>(type));
  out.insert(out.end(), id.begin(), id.end());
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes resized(Bytes bytes, size_t size, uint8_t fill = 0) {
  bytes.resize(size, fill);
  return bytes;
}

Bytes with_byte(Bytes bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

}  // namespace

ConfigRequest parse_config_request(const uint8_t *bytes, size_t size) {
  ConfigRequest request;
  // Short or wrongly marked input returns the request as default-built, without an id.
  if (size < kHeader || std::memcmp(bytes, kMagic, 5) != 0) return request;
  std::copy(bytes + 6, bytes + 10, request.id.begin());
  const uint32_t length = read_be32(bytes + 10);
  // Trailing or missing bytes reject the request. Because size is at least kHeader here, the
  // subtraction cannot wrap.
  if (length != size - kHeader) return request;
  if (bytes[5] == 'Q') {
    // A query counts as discovery only with the discovery id and no data.
    if (request.id == kDiscoveryId && length == 0) request.kind = RequestKind::kDiscovery;
    return request;
  }
  if (bytes[5] != 'S') return request;
  // The three ids are distinct, so at most one entry matches.
  for (const SetKind &k : kSetKinds) {
    if (k.id != request.id || k.length != length) continue;
    request.kind = k.kind;
    request.data.assign(bytes + kHeader, bytes + size);
    std::copy_n(request.data.begin() + static_cast<std::ptrdiff_t>(k.mac_offset), 6,
                request.mac.begin());
  }
  return request;
}

bool is_firmware_query(const uint8_t *bytes, size_t size) {
  static const uint8_t kQuery[28] = {'S', 'T', 'R', '_', 'B',  'C',  'A',  'S', 'T', 0,
                                     0,   0,   0,   0,   0,    0,    'R',  'Q', '1', '.',
                                     '0', '.', '0', 0,   0x00, 0x1C, 0x64, 0x31};
  // Only an exact 28-byte match counts. Longer or shorter input is rejected even when its prefix
  // matches.
  return size == sizeof kQuery && std::memcmp(bytes, kQuery, size) == 0;
}

Bytes discovery_reply(const RequestId &id, const Mac &mac, const NetPrinterState &state) {
  // The data is 170 bytes: MAC at 0, address, mask and gateway at 6, 10 and 14, mode code at 18
  // and 19, and the name at 42.
  Bytes data(kDiscoveryReplySize - kHeader, 0);
  std::copy(mac.begin(), mac.end(), data.begin());
  size_t at = 6;
  for (const std::string *text : {&state.ip, &state.mask, &state.gateway}) {
    const auto address = address_bytes(*text);
    std::copy(address.begin(), address.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    at += 4;
  }
  data[at] = state.automatic ? 0x80 : 0x00;
  data[at + 1] = state.automatic ? 0x08 : 0x0C;
  // Capping at 127 leaves at least one zero byte at the end of the 128-byte name field.
  std::copy_n(state.name.begin(), std::min(state.name.size(), kNameField - 1),
              data.begin() + (kNameOffset - kHeader));
  return packet('q', id, data);
}

Bytes firmware_reply(const Mac &mac) {
  Bytes out(kFirmwareReplySize, 0);
  static const char kHead[] = "STR_BCAST";
  static const char kVersion[] = "RP1.0.0";
  std::memcpy(out.data(), kHead, sizeof kHead - 1);
  // The version text goes at offset 16 and the MAC at 78; every other byte stays zero.
  std::memcpy(out.data() + 16, kVersion, sizeof kVersion - 1);
  std::copy(mac.begin(), mac.end(), out.begin() + kFirmwareMacOffset);
  return out;
}

// Echoes the request's data with the MAC overwritten. Set-address replies grow from 21 to 23 bytes
// with two status bytes, and set-name replies carry the stored name instead of the requested one.
Bytes set_reply(const ConfigRequest &request, const Mac &mac, const NetPrinterState &state) {
  Bytes data = request.data;
  size_t mac_offset = 0;
  if (request.kind == RequestKind::kSetAddress) {
    mac_offset = 1;
    data.push_back(0x00);  // status: done
    data.push_back(0x00);
  }
  if (request.kind == RequestKind::kSetName) {
    // The 134-byte request guarantees that the name field from offset 6 exists.
    std::fill(data.begin() + 6, data.end(), 0);
    std::copy_n(state.name.begin(), std::min(state.name.size(), kNameField - 1), data.begin() + 6);
  }
  std::copy(mac.begin(), mac.end(), data.begin() + static_cast<std::ptrdiff_t>(mac_offset));
  return packet('s', request.id, data);
}

// Variants: one byte short, one byte long, the request's type letter, a broken magic, shorter than
// a header, oversized, an unterminated name claiming the largest length, and an empty name.
std::vector<Bytes> hostile_discovery_replies(const Bytes &good) {
  Bytes unterminated = good;
  std::fill(unterminated.begin() + kNameOffset, unterminated.end(), 'X');
  // Offset 10 is the header's big-endian length field.
  write_be32(unterminated.data() + 10, 0xFFFFFFFF);
  return {
      resized(good, good.size() - 1),
      resized(good, good.size() + 1),
      with_byte(good, 5, 'Q'),
      with_byte(good, 4, 'M'),
      resized(good, kHeader - 1),
      resized(good, kOversized, kOversizedFill),
      unterminated,
      with_byte(good, kNameOffset, 0),
  };
}

std::vector<Bytes> hostile_firmware_replies(const Bytes &good) {
  return {
      resized(good, good.size() - 1),
      resized(good, good.size() + 1),
      with_byte(good, 8, 'X'),
      resized(good, kOversized, kOversizedFill),
  };
}

std::vector<Bytes> hostile_set_replies(const Bytes &good) {
  Bytes longer_claim = good;
  // Claims one data byte more than the packet carries.
  write_be32(longer_claim.data() + 10, read_be32(good.data() + 10) + 1);
  Bytes huge_claim = good;
  write_be32(huge_claim.data() + 10, 0xFFFFFFFF);
  return {
      with_byte(good, 5, 'S'),
      with_byte(good, 6, static_cast<uint8_t>(good[6] ^ 0xFF)),
      longer_claim,
      huge_claim,
      resized(good, good.size() - 1),
      resized(good, good.size() + 1),
      resized(good, kHeader - 1),
      resized(good, 300),  // beyond a host's 256-byte buffer
  };
}

std::string mac_text(const Mac &mac) {
  // Six pairs of hex digits and five dashes make 17 characters, plus the terminator.
  char text[18];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

std::string description(const NetPrinterConfig &config) {
  return "netprinter " + mac_text(config.mac) + " udp " + config.address + ":" +
         std::to_string(kConfigPort) + "," + std::to_string(kFirmwarePort) + "," +
         std::to_string(kProvisioningPort);
}

std::array<uint8_t, 4> address_bytes(const std::string &text) {
  std::array<uint8_t, 4> out{};
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) == 1) std::memcpy(out.data(), &parsed, 4);
  return out;
}

}  // namespace mvsim::net
