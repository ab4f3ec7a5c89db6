// The YC3121 boot loader's frames: a start byte (0x55 from the host, 0xAA
// from the chip), the step code, the 16-bit length L of the payload plus its
// check, the payload, and the CRC-16/CCITT-FALSE of everything before it;
// multi-byte fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace isp::yc3121 {

constexpr uint8_t kRequestStart = 0x55;
constexpr uint8_t kReplyStart = 0xAA;
// Start byte, step code and length come before the payload.
constexpr size_t kHeaderBytes = 4;
constexpr size_t kCheckBytes = 2;

std::vector<uint8_t> request(uint8_t step, const std::vector<uint8_t> &payload);

// Step 2 opens the download, step 3 announces the image.
std::vector<uint8_t> step2Payload();
std::vector<uint8_t> step3Payload(uint32_t imageLength);

// What the bytes received so far (from the first not yet passed over) come
// to, for a reply to step with payloadBytes of payload.
struct ReplyScan {
  enum Kind {
    Reply,     // a whole valid reply of count bytes starts them
    NeedMore,  // count more bytes decide
    Skip,      // the first count bytes start no reply: pass them over
  };
  Kind kind;
  size_t count;
};
// After a 0xAA that starts no valid reply, only that byte is passed over:
// a reply right behind a stray 0xAA is found from the byte after it.
ReplyScan scanReply(const std::vector<uint8_t> &received, uint8_t step, size_t payloadBytes);

}  // namespace isp::yc3121
