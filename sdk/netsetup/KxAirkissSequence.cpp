/*
 * Builds the list of packet lengths that carry an SSID and password. The list holds a guide of 1
 * to 4, then a magic field with the total length and the SSID's CRC, then a prefix with the
 * password length and its CRC followed by the data in checked chunks. Each part is repeated a
 * fixed number of times, and every 4-bit value is tagged by its upper bits (0x10 to 0x70).
 */
#include "netsetup/KxAirkissSequence.h"

#include <algorithm>

namespace morvane {

namespace {

constexpr int kGuideRepeats = 50;
constexpr int kMagicRepeats = 20;
constexpr int kPrefixAndSequenceRepeats = 30;
constexpr size_t kChunk = 4;
// Data bytes travel as lengths above every field code.
constexpr uint16_t kDataBase = 256;

void Repeat(std::vector<uint16_t> &to, const std::vector<uint16_t> &field, int times) {
  for (int i = 0; i < times; ++i) to.insert(to.end(), field.begin(), field.end());
}

}  // namespace

uint8_t Crc8Maxim(const uint8_t *bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    // This is a reflected CRC-8 with polynomial 0x8C and a start value of 0; each byte is folded
    // in low bit first.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1;
  }
  return crc;
}

std::vector<uint16_t> AirkissLengths(const std::string &ssid, const std::string &password,
                                     uint8_t randomByte) {
  const auto *ssidBytes = reinterpret_cast<const uint8_t *>(ssid.data());
  const size_t total = ssid.size() + password.size() + 1;
  const uint8_t ssidCrc = Crc8Maxim(ssidBytes, ssid.size());
  const uint16_t totalHigh = (total >> 4) & 0x0F;
  // A zero high nibble of the total goes out as 8. For example, SSID "ab" with password "xyz"
  // gives a total of 6 (the random byte included), sent as 8 and 0x16.
  const std::vector<uint16_t> magic = {static_cast<uint16_t>(totalHigh == 0 ? 8 : totalHigh),
                                       static_cast<uint16_t>((total & 0x0F) | 0x10),
                                       static_cast<uint16_t>((ssidCrc >> 4) | 0x20),
                                       static_cast<uint16_t>((ssidCrc & 0x0F) | 0x30)};

  const uint8_t n = static_cast<uint8_t>(password.size());
  const uint8_t nCrc = Crc8Maxim(&n, 1);
  const std::vector<uint16_t> prefix = {
      static_cast<uint16_t>(((n >> 4) & 0x0F) | 0x40), static_cast<uint16_t>((n & 0x0F) | 0x50),
      static_cast<uint16_t>((nCrc >> 4) | 0x60), static_cast<uint16_t>((nCrc & 0x0F) | 0x70)};

  std::vector<uint8_t> data(password.begin(), password.end());
  data.push_back(randomByte);
  data.insert(data.end(), ssid.begin(), ssid.end());
  std::vector<uint16_t> sequence;
  // The data is the password, the random byte, then the SSID. Chunk i of up to four bytes becomes
  // a CRC over the index and bytes, then the index, then the bytes; 6 data bytes give chunks 0 and
  // 1 and 10 lengths.
  for (size_t i = 0, start = 0; start < data.size(); ++i, start += kChunk) {
    const size_t size = std::min(kChunk, data.size() - start);
    std::vector<uint8_t> checked = {static_cast<uint8_t>(i)};
    checked.insert(checked.end(), data.begin() + start, data.begin() + start + size);
    sequence.push_back(Crc8Maxim(checked.data(), checked.size()) | 0x80);
    sequence.push_back(static_cast<uint16_t>(i | 0x80));
    for (size_t k = 0; k < size; ++k) sequence.push_back(data[start + k] + kDataBase);
  }

  std::vector<uint16_t> lengths;
  Repeat(lengths, {1, 2, 3, 4}, kGuideRepeats);
  Repeat(lengths, magic, kMagicRepeats);
  std::vector<uint16_t> prefixAndSequence = prefix;
  prefixAndSequence.insert(prefixAndSequence.end(), sequence.begin(), sequence.end());
  Repeat(lengths, prefixAndSequence, kPrefixAndSequenceRepeats);
  return lengths;
}

}  // namespace morvane
