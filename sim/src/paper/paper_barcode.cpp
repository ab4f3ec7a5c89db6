#include "paper/paper_barcode.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace mvsim {

namespace {

struct SymbolDeleter {
  void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

constexpr int kSymbologies[] = {BARCODE_UPCA,    BARCODE_UPCE,   BARCODE_EANX,
                                BARCODE_EANX,    BARCODE_CODE39, BARCODE_C25INTER,
                                BARCODE_CODABAR, BARCODE_CODE93, BARCODE_CODE128};
constexpr uint8_t kFunctionB = 65;  // m 65 to 73 mean what 0 to 8 do
constexpr uint8_t kCode128 = 8;
// Code 128 data: "{A", "{B", "{C" choose the code set; in set C each byte
// is two digits (0 to 99).
std::string code128_text(const Bytes &data) {
  std::string text;
  bool set_c = false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '{' && i + 1 < data.size()) {
      const uint8_t next = data[++i];
      if (next == 'C' || next == 'A' || next == 'B') {
        set_c = next == 'C';
        continue;
      }
      if (next != '{') continue;  // FNC and shift characters carry no text
    }
    if (set_c) {
      text += static_cast<char>('0' + data[i] / 10 % 10);
      text += static_cast<char>('0' + data[i] % 10);
    } else {
      text += static_cast<char>(data[i]);
    }
  }
  return text;
}

// What a printer refuses before drawing: UPC-A, EAN-13 and EAN-8 take
// their digits with or without the check digit, and a check digit sent
// must be right. EAN-8 is passed on without it, which libzint would take
// for an EAN-13.
bool printer_accepts(uint8_t index, std::string &text, std::string &error) {
  constexpr uint8_t kUpcA = 0, kEan13 = 2, kEan8 = 3;
  if (index != kUpcA && index != kEan13 && index != kEan8) return true;
  const size_t digits = index == kUpcA ? 11 : index == kEan13 ? 12 : 7;
  const char *name = index == kUpcA ? "UPC-A" : index == kEan13 ? "EAN-13" : "EAN-8";
  const bool all_digits = std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  if (!all_digits || (text.size() != digits && text.size() != digits + 1)) {
    error = std::string(name) + " takes " + std::to_string(digits) + " or " +
            std::to_string(digits + 1) + " digits";
    return false;
  }
  if (text.size() == digits) return true;
  // Weights 3 and 1 from the digit before the check digit leftwards.
  int sum = 0;
  for (size_t i = 0; i < digits; ++i)
    sum += (text[digits - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
  if (text[digits] - '0' != (10 - sum % 10) % 10) {
    error = std::string(name) + " check digit wrong";
    return false;
  }
  if (index == kEan8) text.pop_back();
  return true;
}

Symbol new_symbol(int symbology, int unit) {
  Symbol s(ZBarcode_Create());
  s->symbology = symbology;
  // Scale 1 draws 2 dots per module.
  s->scale = static_cast<float>(std::clamp(unit, 1, 16)) / 2;
  s->output_options = BARCODE_NO_QUIET_ZONES;
  s->input_mode = DATA_MODE;
  s->show_hrt = 0;
  return s;
}

Bitmap render(zint_symbol *s, const std::string &data, std::string &error) {
  const int result = ZBarcode_Encode_and_Buffer(
      s, reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()), 0);
  if (result >= ZINT_ERROR || !s->bitmap) {
    error = s->errtxt;
    return Bitmap();
  }
  Bitmap out(s->bitmap_width, s->bitmap_height);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      out.set(x, y, s->bitmap[(static_cast<size_t>(y) * s->bitmap_width + x) * 3] < 0x80);
  return out;
}

}  // namespace

Barcode draw_barcode(uint8_t m, const Bytes &data, const BarcodeStyle &style, std::string &error) {
  const uint8_t index = m >= kFunctionB ? m - kFunctionB : m;
  if (index >= std::size(kSymbologies)) {
    error = "unknown symbology " + std::to_string(m);
    return Barcode();
  }
  std::string text =
      index == kCode128 ? code128_text(data) : std::string(data.begin(), data.end());
  if (!printer_accepts(index, text, error)) return Barcode();
  Symbol s = new_symbol(kSymbologies[index], style.unit);
  s->height = static_cast<float>(std::max(style.height, 1)) / std::clamp(style.unit, 1, 16);
  Barcode barcode;
  barcode.bars = render(s.get(), text, error);
  barcode.text = reinterpret_cast<const char *>(s->text);
  return barcode;
}

Bitmap draw_qr(const Bytes &data, int version, int level, int module, std::string &error) {
  Symbol s = new_symbol(BARCODE_QRCODE, module);
  s->option_1 = std::clamp(level, 1, 4);
  s->option_2 = version >= 1 && version <= 40 ? version : 0;
  return render(s.get(), std::string(data.begin(), data.end()), error);
}

Bitmap draw_pdf417(const Bytes &data, const Pdf417Style &style, std::string &error) {
  // Drawn at a dot a module (unit 1), then every row stretched to the dots
  // asked for.
  Symbol s = new_symbol(BARCODE_PDF417, 1);
  s->option_1 = style.level >= 0 && style.level <= 8 ? style.level : -1;
  s->option_2 = style.columns >= 1 && style.columns <= 30 ? style.columns : 0;
  s->option_3 = style.rows >= 3 && style.rows <= 90 ? style.rows : 0;
  const Bitmap drawn = render(s.get(), std::string(data.begin(), data.end()), error);
  if (drawn.empty() || s->rows < 1) return drawn;
  const int pitch = drawn.height() / s->rows;
  Bitmap modules(drawn.width(), s->rows);
  for (int row = 0; row < s->rows; ++row)
    for (int x = 0; x < drawn.width(); ++x)
      modules.set(x, row, drawn.at(x, row * pitch + pitch / 2));
  const int module = std::clamp(style.module_width, 1, 16);
  return modules.scaled(module, module * std::clamp(style.row_height, 2, 8));
}

Bitmap draw_matrix(MatrixSymbol kind, const Bytes &data, int module, std::string &error) {
  Symbol s = new_symbol(kind == MatrixSymbol::kAztec ? BARCODE_AZTEC : BARCODE_DATAMATRIX, module);
  return render(s.get(), std::string(data.begin(), data.end()), error);
}

}  // namespace mvsim
