#pragma once
#include <cstdint>

namespace morvane {

// QR symbols over libqrencode. version is 0 (the smallest that fits) to 40,
// level 0 to 3 (L, M, Q, H). The library takes a version as the least one
// and grows the symbol when the text does not fit it.

// The width in modules of the symbol of text as one 8-bit segment; 0 when
// no symbol can be made (no text, a bad version or level, too long).
int QrcodeWidth(const char *text, int version, int level);

// Writes that symbol's n x n modules, row by row from the top, dark or
// light colour each, when out is not null and n x n x 4 bytes fit in
// capacity; then sets width = height = n. False with nothing written
// otherwise.
bool RenderQrcode(const char *text, int version, int level, uint32_t light, uint32_t dark,
                  uint32_t *out, int64_t capacity, int &width, int &height);

// Page mode's measure: the width in modules of the symbol that the
// library's string encoder makes (8-bit hint, case-sensitive, so digits
// and capitals may take denser segments); 0 when it makes none.
int QrcodeMeasure(const char *text, int version, int level);

}  // namespace morvane
