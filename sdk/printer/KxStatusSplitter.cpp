#include "printer/KxStatusSplitter.h"

#include <cstring>

namespace morvane {

namespace {

bool WellFormed(const uint8_t *packet) {
  uint8_t check = 0;
  for (int i = 0; i < kStatusPacketSize; ++i) check ^= packet[i];
  return check == 0 && packet[kStatusTypeIndex] <= kStatusLastType;
}

}  // namespace

int KxStatusSplitter::Step(uint8_t byte, uint8_t passed[kStatusPacketSize], bool *complete) {
  *complete = false;
  if (count_ == 0 && byte != kStatusPacketStart) {
    passed[0] = byte;
    return 1;
  }
  held_[count_++] = byte;
  if (count_ < kStatusPacketSize) return 0;
  if (WellFormed(held_)) {
    *complete = true;
    count_ = 0;
    return 0;
  }
  // The next start byte inside the candidate may begin the real packet;
  // what lies before it is ordinary data.
  int start = 1;
  while (start < kStatusPacketSize && held_[start] != kStatusPacketStart) ++start;
  std::memcpy(passed, held_, static_cast<size_t>(start));
  std::memmove(held_, held_ + start, static_cast<size_t>(kStatusPacketSize - start));
  count_ = kStatusPacketSize - start;
  return start;
}

}  // namespace morvane
