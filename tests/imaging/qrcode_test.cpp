// QR symbols over libqrencode and the MV_Qrcode_ exports; zbarimg reads
// them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "imaging/KxBarcodeTable.h"
#include "imaging/KxQrcode.h"
#include "morvane.h"
#include "support/symbol_reader.h"
#include "support/symbol_test_util.h"

using namespace morvane;

namespace {

constexpr uint32_t kLight = 0xFFFFFFFFu;
constexpr uint32_t kDark = 0xFF000000u;

DrawnSymbol DrawQr(const std::string &text, int version, int level) {
  DrawnSymbol symbol;
  const int n = MV_Qrcode_GetQrcodeWidth(text.c_str(), version, level);
  if (n == 0) return symbol;
  std::vector<uint32_t> dots(static_cast<size_t>(n) * n);
  int w = -1, h = -1;
  if (MV_Qrcode_GetQrcodeRGBAData(text.c_str(), version, level, kLight, kDark, dots.data(),
                                  n * n * 4, &w, &h) != 1)
    return symbol;
  EXPECT_EQ(w, n);
  EXPECT_EQ(h, n);
  symbol = {w, h, dots};
  return symbol;
}

TEST(Qrcode, WorkedExample) {
  EXPECT_EQ(MV_Qrcode_GetQrcodeWidth("ABC", 0, 0), 21);
  std::vector<uint32_t> out(21 * 21 + 1, kUntouched);
  ExpectNothingWritten(out, [&](int *w, int *h) {
    return MV_Qrcode_GetQrcodeRGBAData("ABC", 0, 0, kLight, kDark, out.data(), 1763, w, h);
  });
  int w = -1, h = -1;
  EXPECT_EQ(MV_Qrcode_GetQrcodeRGBAData("ABC", 0, 0, kLight, kDark, out.data(), 1764, &w, &h), 1);
  EXPECT_EQ(w, 21);
  EXPECT_EQ(h, 21);
  EXPECT_EQ(out[0], kDark);  // the finder pattern's corner
  EXPECT_EQ(out[21 * 21], kUntouched);
  for (int i = 0; i < 21 * 21; ++i) ASSERT_TRUE(out[i] == kLight || out[i] == kDark);
}

// Texts of every kind, versions and levels: zbar reads each symbol back as
// its text, and the symbol has the size its version asks.
TEST(Qrcode, ZbarReadsTheText) {
  const std::string long300(300, 'x');
  static const struct {
    std::string text;
    int version, level, width;
  } rows[] = {
      /* 0 */ {"ABC", 0, 0, 21},
      /* 1 */ {"https://example.com/morvane?q=1", 0, 1, 29},
      /* 2 */ {"0123456789", 0, 3, 25},
      /* 3 */ {"Grüße, 世界", 0, 2, 25},
      /* 4 */ {"a", 10, 0, 57},  // the version asked for
      /* 5 */ {"lower case", 40, 3, 177},
      /* 6 */ {long300, 0, 0, 61},
      /* 7 */ {"tab\tand ~ symbols {}", 0, 0, 25},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto &r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    const DrawnSymbol symbol = DrawQr(r.text, r.version, r.level);
    ASSERT_EQ(symbol.width, r.width);
    EXPECT_EQ(ZbarRead(symbol, kDark, 4, 4), std::vector<std::string>{"QR-Code:" + r.text});
  }
}

// The library grows a version too small for the text instead of failing.
TEST(Qrcode, VersionIsTheLeast) {
  const std::string text(40, 'x');  // 17 bytes fit version 1 at level L
  const int width = MV_Qrcode_GetQrcodeWidth(text.c_str(), 1, 0);
  EXPECT_EQ(width, 29);  // version 3
  EXPECT_EQ(MV_Qrcode_GetQrcodeWidth(text.c_str(), 0, 0), width);
  // Too long for any version: no symbol.
  const std::string tooLong(2954, 'x');  // 2953 bytes fit version 40 at L
  EXPECT_EQ(MV_Qrcode_GetQrcodeWidth(tooLong.c_str(), 0, 0), 0);
  EXPECT_EQ(MV_Qrcode_GetQrcodeWidth(tooLong.c_str() + 1, 0, 0), 177);
}

// Page mode's measure lets the library choose denser segments for digits
// and capitals; the exports keep one 8-bit segment.
TEST(Qrcode, PageModeMeasure) {
  static const struct {
    const char *text;
    int version, level, measure, exports;
  } rows[] = {
      /* 0 */ {"12345678901234567890123456789012345678901", 0, 0, 21, 29},  // numeric
      /* 1 */ {"HELLO WORLD HELLO WORLD", 0, 0, 21, 25},                    // alphanumeric
      /* 2 */ {"hello world hello world", 0, 0, 25, 25},                    // case kept
      /* 3 */ {"ABC", 2, 1, 25, 25},
      /* 4 */ {"", 0, 0, 0, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto &r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(QrcodeMeasure(r.text, r.version, r.level), r.measure);
    EXPECT_EQ(MV_Qrcode_GetQrcodeWidth(r.text, r.version, r.level), r.exports);
  }
}

TEST(Qrcode, HostileArguments) {
  std::vector<uint32_t> out(177 * 177, kUntouched);
  const int capacity = static_cast<int>(out.size() * 4);
  static const struct {
    const char *text;
    int version, level;
    bool nullOut;
    int capacity;
  } rows[] = {
      /* 0 */ {nullptr, 0, 0, false, capacity},
      /* 1 */ {"", 0, 0, false, capacity},
      /* 2 */ {"ABC", -1, 0, false, capacity},
      /* 3 */ {"ABC", 41, 0, false, capacity},
      /* 4 */ {"ABC", INT_MAX, 0, false, capacity},
      /* 5 */ {"ABC", 0, -1, false, capacity},
      /* 6 */ {"ABC", 0, 4, false, capacity},
      /* 7 */ {"ABC", 0, INT_MIN, false, capacity},
      /* 8 */ {"ABC", 0, 0, true, capacity},
      /* 9 */ {"ABC", 0, 0, false, -1},
      /* 10 */ {"ABC", 0, 0, false, INT_MIN},
      /* 11 */ {"ABC", 0, 0, false, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto &r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    if (!r.nullOut && r.capacity == capacity) {
      EXPECT_EQ(MV_Qrcode_GetQrcodeWidth(r.text, r.version, r.level), 0);
    }
    ExpectNothingWritten(out, [&](int *w, int *h) {
      return MV_Qrcode_GetQrcodeRGBAData(r.text, r.version, r.level, kLight, kDark,
                                         r.nullOut ? nullptr : out.data(), r.capacity, w, h);
    });
  }
  EXPECT_EQ(QrcodeMeasure(nullptr, 0, 0), 0);
  EXPECT_EQ(QrcodeMeasure("ABC", 0, 4), 0);
  EXPECT_EQ(MV_Qrcode_GetQrcodeRGBAData("ABC", 0, 0, kLight, kDark, out.data(), capacity, nullptr,
                                        nullptr),
            1);
}

// No shared state: symbols made on several threads at once are those made
// on one (ThreadSanitizer watches the library's own state too).
TEST(Symbols, SeveralThreadsAtOnce) {
  const std::vector<std::string> texts = {"ABC", "thread one", "0123456789", "mixed Text 42"};
  std::vector<DrawnSymbol> expected;
  for (const auto &t : texts) expected.push_back(DrawQr(t, 0, 1));
  std::vector<int> barWidths;
  for (const auto &t : texts) barWidths.push_back(MV_Barcode_GetBarcodeWidth(8, 2, t.c_str()));
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 50; ++round) {
        const size_t i = (k + round) % texts.size();
        if (DrawQr(texts[i], 0, 1).dots != expected[i].dots) ++failures[k];
        if (MV_Barcode_GetBarcodeWidth(8, 2, texts[i].c_str()) != barWidths[i]) ++failures[k];
        if (BarcodeModuleCount(8, texts[i].c_str()) * 2 != barWidths[i]) ++failures[k];
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
