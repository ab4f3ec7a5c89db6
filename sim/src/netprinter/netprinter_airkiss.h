// Wireless provisioning as a printer hears it: the lengths of the host's
// datagrams, turned back into network name, password and random byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mvsim::net {

class AirkissDecoder {
 public:
  struct Message {
    std::string ssid;
    std::string password;
    uint8_t random_byte = 0;
  };

  // One datagram's length. The message once every field has been heard and
  // checked; then nothing more until a guide field (1, 2, 3, 4) starts a
  // new pass.
  std::optional<Message> feed(size_t length);

 private:
  struct Chunk {
    uint16_t check = 0;  // both with 0x80 set
    uint16_t index = 0;
    std::vector<uint8_t> bytes;
  };

  void reset();
  // Checks the last four lengths for a guide, magic or prefix field.
  void match_fields();
  // Keeps the chunk when its check value holds for the bytes heard so far.
  void keep_if_sound(const Chunk &chunk);
  std::optional<Message> assemble() const;
  std::optional<Message> assemble(size_t total) const;

  std::array<size_t, 4> last_{};  // the latest four lengths, oldest first
  bool finished_ = false;
  // Magic field: total length (its high nibble 8 may stand for 0) and the
  // network name's check value.
  std::optional<size_t> total_;
  uint8_t ssid_crc_ = 0;
  std::optional<size_t> password_length_;
  std::optional<Chunk> open_;  // the chunk being heard
  std::map<uint16_t, std::vector<uint8_t>> chunks_;
};

// CRC-8/MAXIM (initial 0, reflected polynomial 0x8C).
uint8_t crc8(const uint8_t *bytes, size_t size);

}  // namespace mvsim::net
