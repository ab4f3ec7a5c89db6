/*
 * Encodes text into a QR symbol with libqrencode, then reports the symbol's width or paints its
 * modules into 32-bit pixels. Each public call checks its arguments with Allowed first and wraps
 * the library's result in a pointer that frees the symbol. A refusal records a reason and returns
 * 0 or false, while running out of memory throws std::bad_alloc.
 */
#include "imaging/KxQrcode.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/last_error.h"

namespace morvane {

namespace {

constexpr int kMaxVersion = 40;
// The highest error-correction level in libqrencode's enum, so level 0 to this value maps directly
// onto QRecLevel.
constexpr int kMaxLevel = QR_ECLEVEL_H;

using KxQrSymbol = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

bool Allowed(const char *text, int version, int level) {
  if (text == nullptr || text[0] == '\0') {
    RecordReason("QR text is %s", text == nullptr ? "NULL" : "empty");
    return false;
  }
  if (version < 0 || version > kMaxVersion) {
    RecordReason("QR version %d: must be 0 (smallest that fits) to %d", version, kMaxVersion);
    return false;
  }
  if (level < 0 || level > kMaxLevel) {
    RecordReason("QR error-correction level %d: must be 0 to %d", level, kMaxLevel);
    return false;
  }
  return true;
}

// libqrencode says why through errno: ERANGE for data past the version's
// room, ENOMEM for memory.
KxQrSymbol Encoded(QRcode *symbol, size_t length, int version) {
  // A null symbol is read through errno. ENOMEM becomes an exception, and every other cause is
  // reported as text too long for the version.
  if (symbol == nullptr) {
    if (errno == ENOMEM) throw std::bad_alloc();
    RecordReason("QR text of %zu bytes does not fit version %d%s", length, version,
                 version == 0 ? " (any)" : "");
  }
  return {symbol, QRcode_free};
}

KxQrSymbol EncodeBytes(const char *text, int version, int level) {
  if (!Allowed(text, version, level)) return {nullptr, QRcode_free};
  const size_t length = std::strlen(text);
  // errno is cleared first, so a value left over from an earlier call cannot be taken for ENOMEM
  // when the encoder fails.
  errno = 0;
  return Encoded(
      QRcode_encodeData(static_cast<int>(length), reinterpret_cast<const unsigned char *>(text),
                        version, static_cast<QRecLevel>(level)),
      length, version);
}

}  // namespace

int QrcodeWidth(const char *text, int version, int level) {
  const KxQrSymbol symbol = EncodeBytes(text, version, level);
  return symbol ? symbol->width : 0;
}

bool RenderQrcode(const char *text, int version, int level, uint32_t light, uint32_t dark,
                  uint32_t *out, int64_t capacity, int &width, int &height) {
  if (out == nullptr) {
    RecordReason("output pixels are NULL");
    return false;
  }
  const KxQrSymbol symbol = EncodeBytes(text, version, level);
  if (!symbol) return false;
  const int64_t count = static_cast<int64_t>(symbol->width) * symbol->width;
  // Capacity is in bytes at 4 per pixel, and dividing it avoids overflowing count * 4. A 21-module
  // symbol needs 441 pixels; a capacity of 1763 gives 440, which is refused.
  if (capacity < 0 || count > capacity / 4) {
    RecordReason("output: %lld bytes needed for %d x %d pixels, capacity %lld",
                 static_cast<long long>(count * 4), symbol->width, symbol->width,
                 static_cast<long long>(capacity));
    return false;
  }
  const unsigned char *module = symbol->data;
  // Only the low bit of each module byte marks it dark.
  for (int64_t i = 0; i < count; ++i) out[i] = module[i] & 1 ? dark : light;
  width = height = symbol->width;
  return true;
}

int QrcodeMeasure(const char *text, int version, int level) {
  if (!Allowed(text, version, level)) return 0;
  errno = 0;
  // Unlike EncodeBytes, this uses the string encoder with an 8-bit hint and case sensitivity, so
  // it may pick denser segments and give a smaller width.
  const KxQrSymbol symbol =
      Encoded(QRcode_encodeString(text, version, static_cast<QRecLevel>(level), QR_MODE_8, 1),
              std::strlen(text), version);
  return symbol ? symbol->width : 0;
}

}  // namespace morvane
