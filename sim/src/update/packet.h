// Update packets as the device sees them: encoding replies and cutting
// requests out of a byte stream.
#pragma once

#include "core/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvsim {

constexpr uint8_t kPacketStart = 0x03;
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxPacketData = 0xFFFF;

struct Packet {
  uint8_t head = 0;
  uint16_t command = 0;
  uint32_t parameter = 0;
  Bytes data;
};

// Wire form of a packet. Data beyond the 16-bit length field is cut off.
Bytes encode_packet(const Packet &packet);

// Stream assembler. Unlike a host it always verifies both check bytes: a
// device answers nothing it cannot trust.
class PacketParser {
 public:
  class Handler {
   public:
    virtual void on_packet(const Packet &packet) = 0;
    // A byte seen while no packet is being assembled (not a start byte).
    virtual void on_stray_byte(uint8_t byte) = 0;
    virtual void on_bad_packet() = 0;

   protected:
    ~Handler() = default;
  };

  explicit PacketParser(Handler &handler);

  void feed(const uint8_t *data, size_t size);
  // Forgets a partly received packet.
  void reset();

 private:
  void feed_byte(uint8_t byte);
  void header_complete();
  void resync_after_bad_header();

  Handler &handler_;
  std::array<uint8_t, kHeaderSize> header_{};
  size_t header_count_ = 0;
  size_t data_length_ = 0;
  Packet packet_;
};

}  // namespace mvsim
