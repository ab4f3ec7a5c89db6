// Symbols to pixels through the exports: 1000 Code 128 symbols and 1000 QR
// symbols of mixed lengths, each drawn by one picture call into a buffer
// that fits any symbol, beside libzint encoding the same data into its
// bitmap in the same run (no human-readable text; 2 pixels per module and
// 60 rows for Code 128, 1 pixel per module for QR, as ours). Goal: at most
// 1.0 x libzint's time for each. Shown too: libzint's encoding alone, and
// ours for a caller who asks the width before the picture (two encodings).
#include <zint.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "morvane.h"

namespace {

using morvane::bench::Clock;
using morvane::bench::MicrosecondsSince;
using morvane::bench::Percentile;

constexpr int kSymbols = 1000;
constexpr int kRuns = 7;
constexpr int kModule = 2;
constexpr int kRows = 60;
constexpr int kQrVersion = 0;
constexpr int kQrLevel = 1;  // M

// Printable text with runs of digits, as labels carry; lengths 1 to
// maxLength, the same every run.
std::vector<std::string> MixedTexts(int maxLength, uint32_t seed) {
  std::vector<std::string> texts;
  uint32_t state = seed;
  const auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
  for (int i = 0; i < kSymbols; ++i) {
    std::string text;
    const int length = 1 + static_cast<int>(next() % maxLength);
    while (static_cast<int>(text.size()) < length) {
      if (next() % 3 == 0) {
        for (int d = static_cast<int>(next() % 8); d >= 0; --d)
          text += static_cast<char>('0' + next() % 10);
      } else {
        text += static_cast<char>(' ' + next() % 95);
      }
    }
    text.resize(length);
    texts.push_back(text);
  }
  return texts;
}

double OursCode128Ms(const std::vector<std::string> &texts, bool widthFirst,
                     std::vector<uint32_t> &pixels) {
  const Clock::time_point start = Clock::now();
  for (const std::string &t : texts) {
    const int width = widthFirst ? MV_Barcode_GetBarcodeWidth(8, kModule, t.c_str()) : 1;
    int w, h;
    if (width == 0 ||
        !MV_Barcode_GetBarcodeRGBAData(8, kModule, kRows, 0xFFFFFFFFu, 0xFF000000u, t.c_str(),
                                       pixels.data(), static_cast<int>(pixels.size() * 4), &w, &h))
      std::printf("refused: %s\n", t.c_str());
  }
  return MicrosecondsSince(start) / 1000;
}

double OursQrMs(const std::vector<std::string> &texts, bool widthFirst,
                std::vector<uint32_t> &pixels) {
  const Clock::time_point start = Clock::now();
  for (const std::string &t : texts) {
    const int width = widthFirst ? MV_Qrcode_GetQrcodeWidth(t.c_str(), kQrVersion, kQrLevel) : 1;
    int w, h;
    if (width == 0 ||
        !MV_Qrcode_GetQrcodeRGBAData(t.c_str(), kQrVersion, kQrLevel, 0xFFFFFFFFu, 0xFF000000u,
                                     pixels.data(), static_cast<int>(pixels.size() * 4), &w, &h))
      std::printf("refused: %s\n", t.c_str());
  }
  return MicrosecondsSince(start) / 1000;
}

// libzint on the same texts; with bitmap false, the encoding alone.
double ZintMs(const std::vector<std::string> &texts, int symbology, bool bitmap) {
  const Clock::time_point start = Clock::now();
  for (const std::string &t : texts) {
    zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    symbol->show_hrt = 0;
    if (symbology == BARCODE_QRCODE) {
      symbol->option_1 = kQrLevel + 1;
      symbol->scale = 0.5f;
    } else {
      symbol->height = kRows / kModule;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(t.data());
    const int length = static_cast<int>(t.size());
    const int result = bitmap ? ZBarcode_Encode_and_Buffer(symbol, data, length, 0)
                              : ZBarcode_Encode(symbol, data, length);
    if (result >= ZINT_ERROR) std::printf("zint refused: %s\n", t.c_str());
    ZBarcode_Delete(symbol);
  }
  return MicrosecondsSince(start) / 1000;
}

template <typename Measure>
double Median(Measure measure) {
  std::vector<double> samples;
  for (int run = 0; run < kRuns; ++run) samples.push_back(measure());
  return Percentile(samples, 0.5);
}

void Report(const char *what, double ours, double oursWidthFirst, double zintBitmap,
            double zintEncode) {
  std::printf(
      "%-9s ours %7.2f ms = %.2f x libzint's bitmap %.2f ms (goal <= 1.0); "
      "libzint's encoding alone %.2f ms; ours with the width first %.2f ms\n",
      what, ours, ours / zintBitmap, zintBitmap, zintEncode, oursWidthFirst);
}

}  // namespace

int main() {
  const std::vector<std::string> code128 = MixedTexts(40, 1);
  const std::vector<std::string> qr = MixedTexts(300, 2);
  // Room for the widest symbol: 2000 dots by the rows, 177 x 177 modules.
  std::vector<uint32_t> pixels(static_cast<size_t>(2000) * kRows);
  std::printf("%d symbols of each, median of %d runs\n", kSymbols, kRuns);
  Report("Code 128", Median([&] { return OursCode128Ms(code128, false, pixels); }),
         Median([&] { return OursCode128Ms(code128, true, pixels); }),
         Median([&] { return ZintMs(code128, BARCODE_CODE128, true); }),
         Median([&] { return ZintMs(code128, BARCODE_CODE128, false); }));
  Report("QR", Median([&] { return OursQrMs(qr, false, pixels); }),
         Median([&] { return OursQrMs(qr, true, pixels); }),
         Median([&] { return ZintMs(qr, BARCODE_QRCODE, true); }),
         Median([&] { return ZintMs(qr, BARCODE_QRCODE, false); }));
  return 0;
}
