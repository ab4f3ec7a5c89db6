// MV_Pos_PrintTextIn*: wide text converted to one of the five encodings and
// written as it comes out. No mode command or line end is added: the caller
// selects the printer's character mode.
#include "api/printer_call.h"
#include "printer/KxTextEncoding.h"

using namespace morvane;

namespace {

int PrintTextIn(MV_HANDLE h, const MV_WCHAR *text, const char *encoding,
                const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      h, [&](KxSdkHandle &handle) { return handle.posPrinter.PrintTextIn(text, encoding); }, name);
}

}  // namespace

extern "C" {

MV_API int MV_Pos_PrintTextInUTF8(MV_HANDLE h, const MV_WCHAR *text) {
  return PrintTextIn(h, text, kEncodingUtf8);
}

MV_API int MV_Pos_PrintTextInGBK(MV_HANDLE h, const MV_WCHAR *text) {
  return PrintTextIn(h, text, kEncodingGbk);
}

MV_API int MV_Pos_PrintTextInBIG5(MV_HANDLE h, const MV_WCHAR *text) {
  return PrintTextIn(h, text, kEncodingBig5);
}

MV_API int MV_Pos_PrintTextInShiftJIS(MV_HANDLE h, const MV_WCHAR *text) {
  return PrintTextIn(h, text, kEncodingShiftJis);
}

MV_API int MV_Pos_PrintTextInEUCKR(MV_HANDLE h, const MV_WCHAR *text) {
  return PrintTextIn(h, text, kEncodingEucKr);
}

}  // extern "C"
