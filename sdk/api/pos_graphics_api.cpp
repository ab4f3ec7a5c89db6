// MV_Pos_ graphics: barcodes, two-dimensional codes, rules and raster
// pictures, each built whole and written once through the handle's receipt
// encoder.
#include <string_view>

#include "api/printer_call.h"
#include "imaging/KxRasterConvert.h"
#include "printer/KxPosBarcodes.h"
#include "printer/KxPosGraphics.h"

using namespace morvane;

namespace {

// A picture converted by `convert`, framed for the receipt; an unknown
// compression is refused before any conversion.
template <typename Convert>
int PrintRaster(MV_HANDLE h, int compression, Convert convert,
                const char *name = __builtin_FUNCTION()) {
  // The three steps run in order inside one build, and the first false stops the rest, so
  // PosBuiltCommand writes nothing for a refused picture. `name` takes its default at the export's
  // call site, so a refusal is reported under the export's name, not PrintRaster's.
  return PosBuiltCommand(
      h,
      [&](std::vector<uint8_t> &command) {
        // Each call converts into a fresh raster, and RasterCommands frames it into `command`.
        KxRaster raster;
        return RasterCompressionKnown(compression) && convert(raster) &&
               RasterCommands(raster, compression, command);
      },
      name);
}

}  // namespace

extern "C" {

// A null data pointer is refused by TextArgument before BarcodeCommand runs. An empty string
// passes as an empty view, and BarcodeCommand decides whether to accept it.
MV_API int MV_Pos_PrintBarcode(MV_HANDLE h, int symbology, const char *data) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    std::string_view bytes;
    return TextArgument(data, bytes) && BarcodeCommand(symbology, bytes, command);
  });
}

MV_API int MV_Pos_PrintBarcode_Code128Auto(MV_HANDLE h, const char *text) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    std::string_view bytes;
    return TextArgument(text, bytes) && Code128AutoCommand(bytes, command);
  });
}

MV_API int MV_Pos_PrintQRCode(MV_HANDLE h, int version, int level, const char *data) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    std::string_view bytes;
    // version and level are passed on unchecked here; any range check belongs to QrCodeCommand.
    return TextArgument(data, bytes) && QrCodeCommand(version, level, bytes, command);
  });
}

MV_API int MV_Pos_PrintQRCodeUseEpsonCmd(MV_HANDLE h, int moduleSize, int level, const char *data) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    std::string_view bytes;
    return TextArgument(data, bytes) && EpsonQrCodeCommand(moduleSize, level, bytes, command);
  });
}

MV_API int MV_Pos_PrintPDF417BarcodeUseEpsonCmd(MV_HANDLE h, int columns, int rows, int moduleWidth,
                                                int rowHeight, int level, int options,
                                                const char *data) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    std::string_view bytes;
    // The six layout values are passed as given, in this order. The data is checked after the
    // layout is built.
    const KxPdf417Layout layout{columns, rows, moduleWidth, rowHeight, level, options};
    return TextArgument(data, bytes) && Pdf417Command(layout, bytes, command);
  });
}

MV_API int MV_Pos_PrintDoubleQRCode(MV_HANDLE h, int p1, int p2, int p3, int p4,
                                    const char *firstData, int p6, int p7, int p8,
                                    const char *secondData) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    // Both texts are checked before anything is built, so a null second text refuses the whole
    // command. Neither code is printed, because the pair goes out in one write.
    std::string_view first, second;
    return TextArgument(firstData, first) && TextArgument(secondData, second) &&
           DoubleQrCodeCommand({p1, p2, p3, p4}, first, {p6, p7, p8}, second, command);
  });
}

MV_API int MV_Pos_PrintHorizontalLine(MV_HANDLE h, int start, int end) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    // The plain line is the thickness-specifying form with a thickness of 1.
    return HorizontalLineCommand(start, end, 1, command);
  });
}

MV_API int MV_Pos_PrintHorizontalLineSpecifyThickness(MV_HANDLE h, int start, int end,
                                                      int thickness) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    return HorizontalLineCommand(start, end, thickness, command);
  });
}

MV_API int MV_Pos_PrintMultipleHorizontalLinesAtOneRow(MV_HANDLE h, int count, const int *starts,
                                                       const int *ends) {
  return PosBuiltCommand(h, [&](std::vector<uint8_t> &command) {
    // count and both arrays go to HorizontalLinesCommand unchecked here.
    return HorizontalLinesCommand(count, starts, ends, command);
  });
}

MV_API int MV_Pos_PrintRasterImageFromData(MV_HANDLE h, int width, int height,
                                           const unsigned char *data, int length, int method,
                                           int compression) {
  return PrintRaster(h, compression, [&](KxRaster &raster) {
    // A length of zero or less refuses before the data is read. The cast to size_t happens only
    // after that check, so a negative count never becomes a huge size.
    return length > 0 && RasterFromDataAtRequestedSize(data, static_cast<size_t>(length), width,
                                                       height, method, raster);
  });
}

MV_API int MV_Pos_PrintRasterImageFromFile(MV_HANDLE h, int width, int height, const char *path,
                                           int method, int compression) {
  return PrintRaster(h, compression, [&](KxRaster &raster) {
    return RasterFromFileAtRequestedSize(path, width, height, method, raster);
  });
}

MV_API int MV_Pos_PrintRasterImageFromPixels(MV_HANDLE h, const unsigned char *pixels, int length,
                                             int width, int height, int stride, int format,
                                             int method, int compression) {
  // length, stride and format are handed to RasterFromPixels as given.
  return PrintRaster(h, compression, [&](KxRaster &raster) {
    return RasterFromPixels(pixels, length, width, height, stride, format, method, raster);
  });
}

}  // extern "C"
