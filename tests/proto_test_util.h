// Helpers shared by the update-protocol tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "proto/KxUpdatePacket.h"

namespace proto_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Packet(uint8_t head, uint16_t command, uint32_t parameter, const Bytes &data) {
  Bytes out(morvane::kPacketHeaderSize + data.size());
  out.resize(morvane::BuildPacket(head, command, parameter, data.data(),
                                  static_cast<uint16_t>(data.size()), out.data()));
  return out;
}

inline Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Bytes that differ from their neighbours and from a repeated block.
inline Bytes Pattern(size_t size, uint32_t seed = 1) {
  Bytes out(size);
  uint32_t x = seed;
  for (uint8_t &b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

// Runs f on another thread after ms milliseconds.
class Later {
 public:
  Later(uint32_t ms, std::function<void()> f)
      : thread_([ms, f = std::move(f)] {
          morvane::SleepMs(ms);
          f();
        }) {}
  ~Later() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace proto_test
