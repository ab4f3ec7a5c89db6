// Feeds arbitrary bytes as a chip's answers to the boot-loader downloaders'
// readers: the LPC answer, read line by line, and the YC3121 reply scanner,
// which must find a reply that follows them and never step past the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Crc16Ccitt.h"
#include "LpcAnswer.h"
#include "Yc3121Frame.h"

namespace {

void lpcAnswer(const uint8_t *data, size_t size) {
  for (const char *awaited : {"0", "OK", "Synchronized"}) {
    isp::LpcAnswer answer(awaited);
    for (size_t i = 0; i < size; ++i) {
      if (answer.feed(data[i]) != isp::LpcAnswer::Outcome::Pending) break;
    }
  }
}

// The reader's scan over all the bytes; a valid reply appended after them
// must be found, at the latest where it starts.
void yc3121Scan(const uint8_t *data, size_t size) {
  std::vector<uint8_t> stream(data, data + size);
  std::vector<uint8_t> reply = {0xAA, 0x02, 0x03, 0x00, 0x00};
  const uint16_t crc = isp::crc16CcittFalse(reply.data(), reply.size());
  reply.push_back(uint8_t(crc));
  reply.push_back(uint8_t(crc >> 8));
  stream.insert(stream.end(), reply.begin(), reply.end());

  std::vector<uint8_t> received;
  size_t next = 0;
  size_t skipped = 0;
  for (;;) {
    const isp::yc3121::ReplyScan scan = isp::yc3121::scanReply(received, 2, 1);
    if (scan.kind == isp::yc3121::ReplyScan::Reply) break;
    if (scan.count == 0) std::abort();
    if (scan.kind == isp::yc3121::ReplyScan::Skip) {
      if (scan.count > received.size()) std::abort();
      received.erase(received.begin(), received.begin() + long(scan.count));
      skipped += scan.count;
    } else {
      if (next + scan.count > stream.size()) std::abort();  // the appended reply went unseen
      received.insert(received.end(), stream.begin() + long(next),
                      stream.begin() + long(next + scan.count));
      next += scan.count;
    }
  }
  if (skipped > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  lpcAnswer(data, size);
  yc3121Scan(data, size);
  return 0;
}
