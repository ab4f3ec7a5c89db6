// MV_Label_ label mode: the mode and the label page, and what is drawn on
// it, each a command of the handle's label encoder.
#include <string>
#include <string_view>

#include "api/printer_call.h"
#include "imaging/KxRasterConvert.h"
#include "printer/KxCommandBuilder.h"
#include "printer/KxLabelPrinter.h"
#include "printer/KxTextEncoding.h"

using namespace morvane;

namespace {

// Wide text in an encoding, handed to `draw`; nothing is written when it
// does not convert.
template <typename Draw>
int DrawConverted(MV_HANDLE h, const MV_WCHAR *text, const char *encoding, Draw draw,
                  const char *name = __builtin_FUNCTION()) {
  // LabelCommand runs the lambda against the handle's label encoder. The function's name is passed
  // through, so reasons recorded inside name the calling export, not this helper.
  return LabelCommand(
      h,
      [&](KxLabelPrinter &label) {
        std::string converted;
        // If ConvertText fails, the && stops there: draw is never called and nothing reaches the
        // printer.
        return ConvertText(text, encoding, converted) && draw(label, converted);
      },
      name);
}

// Passes the caller's name on as well, so one helper can serve every encoding-specific text
// export.
int DrawTextIn(MV_HANDLE h, int x, int y, int font, int style, const MV_WCHAR *text,
               const char *encoding, const char *name = __builtin_FUNCTION()) {
  return DrawConverted(
      h, text, encoding,
      [&](KxLabelPrinter &label, std::string_view bytes) {
        return label.DrawText(x, y, font, style, bytes);
      },
      name);
}

// A picture converted by `convert`; a compression label mode lacks is
// refused before any conversion.
template <typename Convert>
int DrawPicture(MV_HANDLE h, int x, int y, int compression, Convert convert,
                const char *name = __builtin_FUNCTION()) {
  return LabelCommand(
      h,
      [&](KxLabelPrinter &label) {
        // Compression is checked before convert runs, so a refused value such as 1 never reads a
        // file or converts pixels.
        if (compression != kLabelPictureUncompressed && compression != kLabelPictureJbig) {
          RecordReason("picture compression %d: label mode takes 0 (none) or 2 (JBIG)",
                       compression);
          return false;
        }
        KxRaster raster;
        // The raster filled by convert goes to DrawPicture with the same compression code that
        // passed the check above.
        return convert(raster) && label.DrawPicture(x, y, raster, compression);
      },
      name);
}

}  // namespace

extern "C" {

// This export and the three after it each forward to a single label encoder call with no
// arguments; the result is that call's outcome.
MV_API int MV_Label_EnableLabelMode(MV_HANDLE h) {
  return LabelCommand(h, [](KxLabelPrinter &label) { return label.EnableLabelMode(); });
}

MV_API int MV_Label_DisableLabelMode(MV_HANDLE h) {
  return LabelCommand(h, [](KxLabelPrinter &label) { return label.DisableLabelMode(); });
}

MV_API int MV_Label_CalibrateLabel(MV_HANDLE h) {
  return LabelCommand(h, [](KxLabelPrinter &label) { return label.CalibrateLabel(); });
}

MV_API int MV_Label_FeedLabel(MV_HANDLE h) {
  return LabelCommand(h, [](KxLabelPrinter &label) { return label.FeedLabel(); });
}

// The page origin, size and rotation pass straight to the encoder; no range checks happen here.
MV_API int MV_Label_PageBegin(MV_HANDLE h, int x, int y, int width, int height, int rotation) {
  return LabelCommand(
      h, [&](KxLabelPrinter &label) { return label.PageBegin(x, y, width, height, rotation); });
}

MV_API int MV_Label_PagePrint(MV_HANDLE h, int copies) {
  return LabelCommand(h, [&](KxLabelPrinter &label) { return label.PagePrint(copies); });
}

MV_API int MV_Label_DrawText(MV_HANDLE h, int x, int y, int font, int style, const char *text) {
  return LabelCommand(h, [&](KxLabelPrinter &label) {
    std::string_view bytes;
    // TextArgument turns the C string into a view; if it refuses, DrawText is never called.
    return TextArgument(text, bytes) && label.DrawText(x, y, font, style, bytes);
  });
}

MV_API int MV_Label_DrawTextInBytes(MV_HANDLE h, int x, int y, int font, int style,
                                    const unsigned char *bytes, int length) {
  return LabelCommand(h, [&](KxLabelPrinter &label) {
    std::string_view text;
    // BytesArgument builds the view from the pointer and length, so this text need not be
    // zero-terminated.
    return BytesArgument(bytes, length, text) && label.DrawText(x, y, font, style, text);
  });
}

MV_API int MV_Label_DrawTextInUTF8(MV_HANDLE h, int x, int y, int font, int style,
                                   const MV_WCHAR *text) {
  // The wide text is converted to UTF-8 before drawing; the four exports after this one differ
  // only in the target encoding.
  return DrawTextIn(h, x, y, font, style, text, kEncodingUtf8);
}

MV_API int MV_Label_DrawTextInGBK(MV_HANDLE h, int x, int y, int font, int style,
                                  const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, font, style, text, kEncodingGbk);
}

MV_API int MV_Label_DrawTextInBIG5(MV_HANDLE h, int x, int y, int font, int style,
                                   const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, font, style, text, kEncodingBig5);
}

MV_API int MV_Label_DrawTextInShiftJIS(MV_HANDLE h, int x, int y, int font, int style,
                                       const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, font, style, text, kEncodingShiftJis);
}

MV_API int MV_Label_DrawTextInEUCKR(MV_HANDLE h, int x, int y, int font, int style,
                                    const MV_WCHAR *text) {
  return DrawTextIn(h, x, y, font, style, text, kEncodingEucKr);
}

// The readable text position is a receipt setting (GS H), sent first
// through the receipt encoder; the handle's layout record keeps no copy.
MV_API int MV_Label_DrawBarcode(MV_HANDLE h, int x, int y, int symbology, int textPosition, int b5,
                                int b6, int b7, const char *data) {
  // This export needs the whole handle rather than just the label encoder, because it writes
  // through two encoders. The data is checked first, so bad data sends nothing at all. If writing
  // the position command fails, the barcode is not drawn.
  return WithPrinterHandle(h, [&](KxSdkHandle &handle) {
    std::string_view bytes;
    return TextArgument(data, bytes) &&
           WriteFixed(handle.posPrinter, BarcodeReadableTextPositionCommand(textPosition)) &&
           handle.labelPrinter.DrawBarcode(x, y, {symbology, b5, b6, b7}, bytes);
  });
}

MV_API int MV_Label_DrawQRCode(MV_HANDLE h, int x, int y, int q3, int q4, int q5, int q6,
                               const char *data) {
  // q3 to q6 pass to the encoder as one group, unchanged.
  return LabelCommand(h, [&](KxLabelPrinter &label) {
    std::string_view bytes;
    return TextArgument(data, bytes) && label.DrawQrCode(x, y, {q3, q4, q5, q6}, bytes);
  });
}

MV_API int MV_Label_DrawQRCodeInBytes(MV_HANDLE h, int x, int y, int q3, int q4, int q5, int q6,
                                      const unsigned char *data, int length) {
  return LabelCommand(h, [&](KxLabelPrinter &label) {
    std::string_view bytes;
    return BytesArgument(data, length, bytes) && label.DrawQrCode(x, y, {q3, q4, q5, q6}, bytes);
  });
}

MV_API int MV_Label_DrawQRCodeInUTF8(MV_HANDLE h, int x, int y, int q3, int q4, int q5, int q6,
                                     const MV_WCHAR *text) {
  // Wide text is converted to UTF-8 only; QR codes get no other encoding here.
  return DrawConverted(h, text, kEncodingUtf8, [&](KxLabelPrinter &label, std::string_view bytes) {
    return label.DrawQrCode(x, y, {q3, q4, q5, q6}, bytes);
  });
}

MV_API int MV_Label_DrawPDF417Code(MV_HANDLE h, int x, int y, int d3, int d4, int d5, int d6,
                                   int d7, const char *data) {
  // The five PDF417 values d3 to d7 pass unchanged as one group, with the text checked by
  // TextArgument first.
  return LabelCommand(h, [&](KxLabelPrinter &label) {
    std::string_view bytes;
    return TextArgument(data, bytes) && label.DrawPdf417(x, y, {d3, d4, d5, d6, d7}, bytes);
  });
}

MV_API int MV_Label_DrawLine(MV_HANDLE h, int x1, int y1, int x2, int y2, int width, int colour) {
  // Line endpoints, width and colour go straight to the encoder.
  return LabelCommand(
      h, [&](KxLabelPrinter &label) { return label.DrawLine(x1, y1, x2, y2, width, colour); });
}

MV_API int MV_Label_DrawRect(MV_HANDLE h, int x, int y, int width, int height, int colour) {
  return LabelCommand(
      h, [&](KxLabelPrinter &label) { return label.DrawRect(x, y, width, height, colour); });
}

MV_API int MV_Label_DrawBox(MV_HANDLE h, int x, int y, int width, int height, int border,
                            int colour) {
  return LabelCommand(
      h, [&](KxLabelPrinter &label) { return label.DrawBox(x, y, width, height, border, colour); });
}

MV_API int MV_Label_DrawImageFromData(MV_HANDLE h, int x, int y, int width, int height,
                                      const unsigned char *data, int length, int method,
                                      int compression) {
  return DrawPicture(h, x, y, compression, [&](KxRaster &raster) {
    // A zero or negative length is refused before conversion, which also keeps the size_t cast
    // from wrapping.
    return length > 0 && RasterFromDataAtRequestedSize(data, static_cast<size_t>(length), width,
                                                       height, method, raster);
  });
}

MV_API int MV_Label_DrawImageFromFile(MV_HANDLE h, int x, int y, int width, int height,
                                      const char *path, int method, int compression) {
  return DrawPicture(h, x, y, compression, [&](KxRaster &raster) {
    // The file is read and scaled to the requested size only after the compression check has
    // passed.
    return RasterFromFileAtRequestedSize(path, width, height, method, raster);
  });
}

MV_API int MV_Label_DrawImageFromPixels(MV_HANDLE h, int x, int y, const unsigned char *pixels,
                                        int length, int width, int height, int stride, int format,
                                        int method, int compression) {
  return DrawPicture(h, x, y, compression, [&](KxRaster &raster) {
    // The same pixel conversion as the JBIG image exports, with the same stride and format
    // arguments.
    return RasterFromPixels(pixels, length, width, height, stride, format, method, raster);
  });
}

}  // extern "C"
