// An N32G020 boot loader: five-byte commands (class, instruction, two
// parameters, a length), data for the writes, replies ending in a status
// word, 90 00 for success; the image in 512-byte pages from 0x10000, each
// opened by a write that carries its address. On a board with application
// firmware, that firmware runs first at 9600 baud: it answers the update
// protocol's communication test and enters the boot loader on the jump
// packet.
#pragma once

#include "isp/isp_chip.h"
#include "update/packet.h"

namespace mvsim {

class N32g020Chip : public IspChip, private PacketParser::Handler {
 public:
  explicit N32g020Chip(const ChipConfig &config);

 private:
  void on_bytes(const uint8_t *data, size_t size, Clock::time_point now) override;
  void on_packet(const Packet &packet) override;
  void on_stray_byte(uint8_t) override {}
  void on_bad_packet() override {}

  void command();
  uint16_t run(const Bytes &header, const Bytes &data, Bytes &reply);
  uint16_t write(const Bytes &data, bool with_address);
  void enter(bool boot_loader);

  const uint32_t boot_rate_;
  PacketParser packets_;
  Bytes command_;  // a command coming in
  // The page the last addressed write opened, and where the next piece of
  // it goes; none before the first addressed write.
  bool page_open_ = false;
  uint32_t page_ = 0;
  uint32_t next_ = 0;
  bool download_flag_ = false;
};

}  // namespace mvsim
