// A YC3121 boot loader: a reply to a burst of 0x99, then frames 0x55, step,
// length, payload, CRC-16 answered by 0xAA frames carrying a status byte:
// step 2 opens, step 3 announces the image (its header under a CRC-32),
// step 4 carries it, and step 5 follows by itself once the image is in.
#pragma once

#include "isp/isp_chip.h"

namespace mvsim {

class Yc3121Chip : public IspChip {
 public:
  explicit Yc3121Chip(const ChipConfig &config);

 private:
  void on_bytes(const uint8_t *data, size_t size, Clock::time_point now) override;
  uint8_t stray_byte() const override { return 0xAA; }

  void frame(uint8_t step, const Bytes &payload, bool intact);
  uint8_t step_status(uint8_t step, const Bytes &payload, bool &image_complete);

  bool synced_ = false;
  Bytes frame_;  // a request frame coming in, from its 0x55
  uint8_t next_step_ = 2;
  uint32_t image_length_ = 0;
  uint32_t image_received_ = 0;
};

}  // namespace mvsim
