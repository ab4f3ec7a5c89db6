#include "imaging/KxQrcode.h"

#include <qrencode.h>

#include <cstring>
#include <memory>

namespace morvane {

namespace {

constexpr int kMaxVersion = 40;
constexpr int kMaxLevel = QR_ECLEVEL_H;

using KxQrSymbol = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

bool Allowed(const char *text, int version, int level) {
  return text != nullptr && text[0] != '\0' && version >= 0 && version <= kMaxVersion &&
         level >= 0 && level <= kMaxLevel;
}

KxQrSymbol EncodeBytes(const char *text, int version, int level) {
  if (!Allowed(text, version, level)) return {nullptr, QRcode_free};
  return {QRcode_encodeData(static_cast<int>(std::strlen(text)),
                            reinterpret_cast<const unsigned char *>(text), version,
                            static_cast<QRecLevel>(level)),
          QRcode_free};
}

}  // namespace

int QrcodeWidth(const char *text, int version, int level) {
  const KxQrSymbol symbol = EncodeBytes(text, version, level);
  return symbol ? symbol->width : 0;
}

bool RenderQrcode(const char *text, int version, int level, uint32_t light, uint32_t dark,
                  uint32_t *out, int64_t capacity, int &width, int &height) {
  if (out == nullptr) return false;
  const KxQrSymbol symbol = EncodeBytes(text, version, level);
  if (!symbol) return false;
  const int64_t count = static_cast<int64_t>(symbol->width) * symbol->width;
  if (capacity < 0 || count > capacity / 4) return false;
  const unsigned char *module = symbol->data;
  for (int64_t i = 0; i < count; ++i) out[i] = module[i] & 1 ? dark : light;
  width = height = symbol->width;
  return true;
}

int QrcodeMeasure(const char *text, int version, int level) {
  if (!Allowed(text, version, level)) return 0;
  const KxQrSymbol symbol(
      QRcode_encodeString(text, version, static_cast<QRecLevel>(level), QR_MODE_8, 1), QRcode_free);
  return symbol ? symbol->width : 0;
}

}  // namespace morvane
