// libFuzzer target: the status-packet splitter over arbitrary received
// bytes. Invariants: every byte that is not part of a well-formed packet
// comes out once, in order (what came out, followed by what is still held,
// is the input itself); every packet is well formed; a start byte that
// passed through did not begin a well-formed packet; and the chunks the
// bytes come in change nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "printer/KxStatusSplitter.h"

using namespace morvane;

namespace {

bool WellFormed(const uint8_t *p) {
  uint8_t check = 0;
  for (int i = 0; i < kStatusPacketSize; ++i) check ^= p[i];
  return p[0] == kStatusPacketStart && check == 0 && p[kStatusTypeIndex] <= kStatusLastType;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // Byte by byte: the stream rebuilt from the output, and whether each of
  // its bytes passed (false) or belonged to a packet (true).
  KxStatusSplitter splitter;
  std::vector<uint8_t> rebuilt;
  std::vector<bool> inPacket;
  for (size_t i = 0; i < size; ++i) {
    uint8_t passed[kStatusPacketSize];
    bool complete = false;
    const int n = splitter.Step(data[i], passed, &complete);
    Check(n >= 0 && n <= kStatusPacketSize && !(complete && n != 0));
    rebuilt.insert(rebuilt.end(), passed, passed + n);
    inPacket.insert(inPacket.end(), static_cast<size_t>(n), false);
    if (complete) {
      Check(WellFormed(splitter.Packet()));
      rebuilt.insert(rebuilt.end(), splitter.Packet(), splitter.Packet() + kStatusPacketSize);
      inPacket.insert(inPacket.end(), kStatusPacketSize, true);
    }
  }
  const size_t held = static_cast<size_t>(splitter.Held());
  Check(held < kStatusPacketSize && rebuilt.size() + held == size);
  Check(std::equal(rebuilt.begin(), rebuilt.end(), data));
  Check(held == 0 || data[size - held] == kStatusPacketStart);
  for (size_t p = 0; p < rebuilt.size(); ++p) {
    if (inPacket[p] || data[p] != kStatusPacketStart || p + kStatusPacketSize > size) continue;
    Check(!WellFormed(data + p));
  }

  // The same bytes in uneven chunks through Split.
  KxStatusSplitter chunked;
  std::vector<uint8_t> again;
  size_t packets = 0;
  for (size_t at = 0, chunk = 1; at < size; at += chunk, chunk = chunk * 5 % 23 + 1) {
    chunk = std::min(chunk, size - at);
    chunked.Split(
        data + at, static_cast<int32_t>(chunk),
        [&](const uint8_t *bytes, int32_t n) { again.insert(again.end(), bytes, bytes + n); },
        [&](const uint8_t *packet) {
          again.insert(again.end(), packet, packet + kStatusPacketSize);
          ++packets;
        });
  }
  Check(again == rebuilt && chunked.Held() == splitter.Held());
  Check(packets * kStatusPacketSize ==
        static_cast<size_t>(std::count(inPacket.begin(), inPacket.end(), true)));
  return 0;
}
