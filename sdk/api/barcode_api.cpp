// MV_Barcode_ and MV_Qrcode_: symbols drawn on the host; no handle.
#include "api/export_frame.h"
#include "imaging/KxBarcodeTable.h"
#include "imaging/KxQrcode.h"
#include "morvane.h"

namespace {

// A null output pointer is skipped rather than written, so callers may ask for only one of the two
// sizes.
void Report(int *to, int value) {
  if (to != nullptr) *to = value;
}

// The picture's size goes out only with a picture.
int Reported(bool drawn, int pictureWidth, int pictureHeight, int *width, int *height) {
  // When nothing was drawn, both outputs keep the caller's values and the export returns 0.
  if (!drawn) return 0;
  Report(width, pictureWidth);
  Report(height, pictureHeight);
  return 1;
}

}  // namespace

// Guarded turns any exception thrown while measuring into 0 and records its text as the reason.
extern "C" MV_API int MV_Barcode_GetBarcodeWidth(int index, int moduleWidth, const char *data) {
  return morvane::Guarded(0, [&] { return morvane::BarcodeWidth(index, moduleWidth, data); });
}

extern "C" MV_API int MV_Barcode_GetBarcodeRGBAData(int index, int moduleWidth, int rows,
                                                    unsigned int spaceColor, unsigned int barColor,
                                                    const char *data, unsigned int *rgba,
                                                    int capacity, int *width, int *height) {
  return morvane::Guarded(0, [&] {
    // The size lands in locals first, so the caller's width and height change only after a
    // successful draw.
    int w = 0, h = 0;
    const bool drawn = morvane::RenderBarcode(index, moduleWidth, rows, spaceColor, barColor, data,
                                              rgba, capacity, w, h);
    return Reported(drawn, w, h, width, height);
  });
}

extern "C" MV_API int MV_Qrcode_GetQrcodeWidth(const char *text, int version, int level) {
  // The result is 0 both when QrcodeWidth returns 0 and when it throws.
  return morvane::Guarded(0, [&] { return morvane::QrcodeWidth(text, version, level); });
}

extern "C" MV_API int MV_Qrcode_GetQrcodeRGBAData(const char *text, int version, int level,
                                                  unsigned int lightColor, unsigned int darkColor,
                                                  unsigned int *rgba, int capacity, int *width,
                                                  int *height) {
  return morvane::Guarded(0, [&] {
    int w = 0, h = 0;
    // RenderQrcode fills rgba up to capacity and reports the size through w and h; the result is 1
    // only when it reports a drawn picture.
    const bool drawn =
        morvane::RenderQrcode(text, version, level, lightColor, darkColor, rgba, capacity, w, h);
    return Reported(drawn, w, h, width, height);
  });
}
