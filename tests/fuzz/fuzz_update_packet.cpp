// libFuzzer target: the update-packet assembler and the handle's
// received-packet list over arbitrary received bytes. The first byte picks
// the check flags (bit 0) and whether the chunks are datagrams (bit 1); the
// rest is the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "proto/KxProtoState.h"
#include "proto/KxUpdatePacket.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const bool checks = (data[0] & 1) != 0;
  const uint8_t *stream = data + 1;
  const size_t length = size - 1;

  KxPacketAssembler assembler;
  assembler.SetChecks(checks, checks);
  static uint8_t rebuilt[kPacketHeaderSize + kPacketMaxData];
  size_t fed = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!assembler.Feed(stream[i])) continue;
    // A packet is never longer than the bytes fed since the last one.
    if (kPacketHeaderSize + assembler.DataLength() > i + 1 - fed) std::abort();
    fed = i + 1;
    if (!checks) continue;
    // A checked packet is exactly what the builder makes of its fields
    // (byte 11 goes unchecked when there is no data).
    BuildPacket(assembler.Header()[1], assembler.Command(), assembler.Parameter(), assembler.Data(),
                assembler.DataLength(), rebuilt);
    const size_t compared = assembler.DataLength() != 0 ? kPacketHeaderSize : 11;
    if (std::memcmp(rebuilt, assembler.Header(), compared) != 0) std::abort();
  }

  // The same bytes through the handle's state, in uneven chunks.
  KxProtoState state;
  state.SetChecks(checks);
  if ((data[0] & 2) != 0) state.ReceiveDatagrams();
  for (size_t offset = 0, chunk = 1; offset < length; offset += chunk, chunk = chunk * 3 % 97 + 1)
    state.Receive(stream + offset, static_cast<int32_t>(std::min(chunk, length - offset)));
  if (state.FirmwareVersion().size() > KxProtoState::kVersionChars) std::abort();
  state.ClearReceived();
  return 0;
}
