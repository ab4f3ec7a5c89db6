// Feeds arbitrary bytes as a JBIG bi-level image entity to the decoder: it
// must fail cleanly or give rows that match the size it reports, and what
// it decodes must encode and decode to the same dots.
//
// Thirty bytes can announce 8000 x 16000 dots that JBIG-KIT then decodes
// and this target encodes again: within the size bound, correct, and half
// a minute of work. Entities whose header names more than four million
// dots (rows counted up to the bound) are left out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imaging/KxJbig.h"
#include "imaging/KxRaster.h"

using namespace morvane;

namespace {

uint32_t Be32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The header: width at byte 4, height at byte 8, both big-endian.
  if (size >= 12 && uint64_t{Be32(data + 4)} * std::min<uint64_t>(Be32(data + 8), kMaxPictureSide) >
                        (uint64_t{1} << 22))
    return 0;
  KxJbigImage image;
  if (!DecodeJbig(data, size, image)) return 0;
  if (image.rows.size() != static_cast<size_t>(image.bytesPerRow) * image.height) std::abort();
  const std::vector<uint8_t> again =
      EncodeJbig(image.rows.data(), image.bytesPerRow, image.width, image.height);
  KxJbigImage back;
  if (!DecodeJbig(again.data(), again.size(), back) || back.rows != image.rows) std::abort();
  return 0;
}
