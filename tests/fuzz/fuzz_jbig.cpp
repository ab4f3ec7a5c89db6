// Feeds arbitrary bytes as a JBIG bi-level image entity to the decoder: it
// must fail cleanly or give rows that match the size it reports, and what
// it decodes must encode and decode to the same dots.
#include <cstdint>
#include <cstdlib>

#include "imaging/KxJbig.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  KxJbigImage image;
  if (!DecodeJbig(data, size, image)) return 0;
  if (image.rows.size() != static_cast<size_t>(image.bytesPerRow) * image.height) std::abort();
  const std::vector<uint8_t> again =
      EncodeJbig(image.rows.data(), image.bytesPerRow, image.width, image.height);
  KxJbigImage back;
  if (!DecodeJbig(again.data(), again.size(), back) || back.rows != image.rows) std::abort();
  return 0;
}
