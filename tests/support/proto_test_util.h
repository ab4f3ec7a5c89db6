// The update-protocol tests' packet builder.
#pragma once
#include <cstdint>
#include <vector>

#include "proto/KxUpdatePacket.h"
#include "support/bytes.h"

namespace proto_test {

using morvane::testing_support::Bytes;

inline Bytes Packet(uint8_t head, uint16_t command, uint32_t parameter, const Bytes &data) {
  // Room for the header plus the data; BuildPacket returns the length it wrote, and the resize
  // trims the vector to it.
  Bytes out(morvane::kPacketHeaderSize + data.size());
  out.resize(morvane::BuildPacket(head, command, parameter, data.data(),
                                  static_cast<uint16_t>(data.size()), out.data()));
  return out;
}

}  // namespace proto_test
