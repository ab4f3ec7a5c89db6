#pragma once
#include <string_view>

#include "imaging/KxRaster.h"
#include "printer/KxPrinter.h"

namespace morvane {

// Parameters whose meaning is the printer's, named after their places in
// the exports' argument lists.
struct KxLabelBarcode {
  int symbology = 0;
  int b5 = 0, b6 = 0, b7 = 0;
};
struct KxLabelQrCode {
  int q3 = 0, q4 = 0, q5 = 0, q6 = 0;
};
struct KxLabelPdf417 {
  int d3 = 0, d4 = 0, d5 = 0, d6 = 0, d7 = 0;
};

// How a label picture travels; label mode has no run-length form.
enum KxLabelPictureCompression {
  kLabelPictureUncompressed = 0,
  kLabelPictureJbig = 2,
};

// Label commands: the page is composed in the printer's memory, each item
// at absolute dots, so the encoder keeps nothing. Each command is one write;
// coordinates and sizes are cut to 16 bits, sums of them taken first.
class KxLabelPrinter : public KxPrinter {
 public:
  bool EnableLabelMode();
  bool DisableLabelMode();
  bool CalibrateLabel();
  bool FeedLabel();
  bool PageBegin(int x, int y, int width, int height, int rotation);
  bool PagePrint(int copies);

  // Text and symbol data go out as they are, with one zero after them.
  bool DrawText(int x, int y, int font, int style, std::string_view text);
  bool DrawBarcode(int x, int y, const KxLabelBarcode &barcode, std::string_view data);
  bool DrawQrCode(int x, int y, const KxLabelQrCode &qr, std::string_view data);
  bool DrawPdf417(int x, int y, const KxLabelPdf417 &pdf417, std::string_view data);

  bool DrawLine(int x1, int y1, int x2, int y2, int width, int colour);
  bool DrawRect(int x, int y, int width, int height, int colour);
  bool DrawBox(int x, int y, int width, int height, int border, int colour);

  // A raster with clear pad bits, announced as its whole row bytes wide.
  // False, nothing written, for a compression label mode lacks.
  bool DrawPicture(int x, int y, const KxRaster &raster, int compression);

 private:
  // The fixed head, the data and its terminating zero, in one write.
  bool WriteWithData(std::initializer_list<uint8_t> head, std::string_view data);
};

}  // namespace morvane
