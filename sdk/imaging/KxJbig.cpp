#include "imaging/KxJbig.h"

extern "C" {
#include <jbig85.h>
}

#include "imaging/KxRaster.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

// Bi-level image header: DL, D, P, reserved, XD, YD, L0 (32-bit big-endian
// each), MX, MY, order, options.
constexpr size_t kHeaderBytes = 20;
constexpr size_t kWidthAt = 4;
constexpr size_t kHeightAt = 8;
constexpr size_t kOptionsAt = 19;

uint32_t Be32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void CollectOutput(unsigned char *start, size_t length, void *sink) {
  auto &out = *static_cast<std::vector<uint8_t> *>(sink);
  out.insert(out.end(), start, start + length);
}

int KeepLine(const jbg85_dec_state *, unsigned char *start, size_t length, unsigned long,
             void *sink) {
  auto &image = *static_cast<KxJbigImage *>(sink);
  if (image.height >= kMaxPictureSide) return 1;  // stops the decoder: too tall
  image.rows.insert(image.rows.end(), start, start + length);
  ++image.height;
  return 0;
}

}  // namespace

std::vector<uint8_t> EncodeJbig(const uint8_t *rows, int bytesPerRow, int width, int height) {
  std::vector<uint8_t> out;
  // The encoder clears the pad bits of the row it is given, so it works on
  // a copy; it reads the two rows before from the copy as well.
  std::vector<uint8_t> band(rows, rows + static_cast<size_t>(bytesPerRow) * height);
  jbg85_enc_state state;
  jbg85_enc_init(&state, static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                 CollectOutput, &out);
  jbg85_enc_options(&state, 0, 0, -1);
  for (int y = 0; y < height; ++y) {
    unsigned char *line = band.data() + static_cast<size_t>(y) * bytesPerRow;
    jbg85_enc_lineout(&state, line, y >= 1 ? line - bytesPerRow : nullptr,
                      y >= 2 ? line - 2 * bytesPerRow : nullptr);
  }
  return out;
}

std::vector<uint8_t> EncodeJbigBand(const uint8_t *rows, int bytesPerRow, int rowCount) {
  return EncodeJbig(rows, bytesPerRow, bytesPerRow * 8, rowCount);
}

bool DecodeJbig(const uint8_t *data, size_t length, KxJbigImage &out) {
  out = KxJbigImage();
  if (data == nullptr || length < kHeaderBytes)
    return Refuse("JBIG data: %zu bytes, the header alone has %zu", length, kHeaderBytes);
  const uint32_t width = Be32(data + kWidthAt);
  const uint32_t height = Be32(data + kHeightAt);
  // A variable-length image may announce more rows than it ends with.
  const bool variableLength = (data[kOptionsAt] & JBG_VLENGTH) != 0;
  if (!PictureSizeAllowed(width, variableLength ? 1 : height)) return false;

  out.width = static_cast<int>(width);
  out.bytesPerRow = PackedRowBytes(out.width);
  // Three lines: the one being decoded and the two its template reads.
  std::vector<unsigned char> lines(3 * static_cast<size_t>(out.bytesPerRow));
  jbg85_dec_state state;
  jbg85_dec_init(&state, lines.data(), lines.size(), KeepLine, &out);
  size_t used = 0;
  int result = jbg85_dec_in(&state, const_cast<uint8_t *>(data), length, &used);
  if (result == JBG_EAGAIN) result = jbg85_dec_end(&state);
  const bool whole = result == JBG_EOK && jbg85_dec_finished(&state) &&
                     jbg85_dec_getheight(&state) == static_cast<unsigned long>(out.height) &&
                     out.height > 0;
  if (!whole) out = KxJbigImage();
  return whole || Refuse("JBIG data: broken or cut short (decoder result %d)", result);
}

}  // namespace morvane
