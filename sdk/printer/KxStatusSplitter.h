#pragma once
#include <cstdint>

namespace morvane {

// The printer's status packet: 53 ('S'), data bytes d1 to d5, the type
// (0 to 9) and a check byte that makes the XOR of all eight bytes 0.
constexpr int kStatusPacketSize = 8;
constexpr uint8_t kStatusPacketStart = 0x53;
constexpr int kStatusTypeIndex = 6;
constexpr uint8_t kStatusLastType = 9;

// Takes the printer's status packets out of the received stream, byte by
// byte, in a fixed buffer. Every byte that is not part of a well-formed
// packet comes out exactly once, in arrival order: the bytes of a candidate
// that turns out malformed are delayed until its eighth byte, never lost.
// One thread feeds it (the port's reading thread).
class KxStatusSplitter {
 public:
  // Feeds one byte. Writes the bytes it lets go (0 to 8, oldest first) to
  // passed and returns their count; *complete tells whether this byte
  // completed a packet, which Packet() shows until the next Step.
  int Step(uint8_t byte, uint8_t passed[kStatusPacketSize], bool *complete);
  const uint8_t *Packet() const { return held_; }
  // Bytes of a candidate packet held back, waiting for the rest.
  int Held() const { return count_; }

  // Feeds a chunk: ordinary bytes go to passed(bytes, count) in runs, taken
  // straight from the chunk where no candidate is held, and each packet to
  // complete(packet), all in arrival order.
  template <typename Passed, typename Complete>
  void Split(const uint8_t *bytes, int32_t count, Passed passed, Complete complete) {
    int32_t run = 0;  // start of the run of ordinary bytes not yet handed on
    for (int32_t i = 0; i < count; ++i) {
      if (count_ == 0 && bytes[i] != kStatusPacketStart) continue;
      if (i > run) passed(bytes + run, i - run);
      run = i + 1;
      uint8_t out[kStatusPacketSize];
      bool packet = false;
      const int n = Step(bytes[i], out, &packet);
      if (n > 0) passed(static_cast<const uint8_t *>(out), n);
      if (packet) complete(Packet());
    }
    if (count > run) passed(bytes + run, count - run);
  }

 private:
  uint8_t held_[kStatusPacketSize] = {};
  int count_ = 0;
};

}  // namespace morvane
