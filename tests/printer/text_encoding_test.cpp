// Wide text printed in the five encodings: what each can and cannot hold,
// surrogate pairs and lone surrogates, the messages of a failed conversion
// on the debug channel; and the narrow/wide conversions under the user's
// locale, which must leave the process's locale alone.
#include <gtest/gtest.h>

#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "morvane.h"
#include "platform/wide_text.h"
#include "printer/KxTextEncoding.h"
#include "support/receipt_test_util.h"
#include "support/debug_channel.h"

using namespace morvane;
using namespace receipt_test;

namespace {

using Print = int (*)(MV_HANDLE, const MV_WCHAR *);

struct Encoding {
  Print print;
  const char *name;
};
const Encoding kUtf8{MV_Pos_PrintTextInUTF8, "UTF-8"};
const Encoding kGbk{MV_Pos_PrintTextInGBK, "GBK"};
const Encoding kBig5{MV_Pos_PrintTextInBIG5, "BIG5"};
const Encoding kShiftJis{MV_Pos_PrintTextInShiftJIS, "SHIFT-JIS"};
const Encoding kEucKr{MV_Pos_PrintTextInEUCKR, "EUC-KR"};

struct EncodingRow {
  Encoding encoding;
  std::u16string text;
  const char *bytes;  // hexadecimal; null when the text cannot be converted
  int error;          // the errno the debug line reports when it cannot
};

const std::vector<EncodingRow> &Rows() {
  static const std::vector<EncodingRow> rows = {
      /*  0 */ {kUtf8, u"ABC", "41 42 43", 0},
      /*  1 */ {kGbk, u"ABC", "41 42 43", 0},
      /*  2 */ {kBig5, u"ABC", "41 42 43", 0},
      /*  3 */ {kShiftJis, u"ABC", "41 42 43", 0},
      /*  4 */ {kEucKr, u"ABC", "41 42 43", 0},
      /*  5 */ {kUtf8, u"\u4e2d", "E4 B8 AD", 0},
      /*  6 */ {kUtf8, u"\u00e9\u20ac", "C3 A9 E2 82 AC", 0},
      /*  7 */ {kUtf8, u"\U0001F600!", "F0 9F 98 80 21", 0},
      /*  8 */ {kUtf8, u"A\xD83D", nullptr, EINVAL},  // a high surrogate at the end
                                                      /*  9 */
      {kUtf8,
       u"\xD83D"
       u"A",
       nullptr, EILSEQ},                              // a high surrogate without its pair
      /* 10 */ {kUtf8, u"A\xDE00", nullptr, EILSEQ},  // a low surrogate alone
      /* 11 */ {kGbk, u"\u4e2d", "D6 D0", 0},
      /* 12 */ {kGbk, u"\u4e2d\u6587\u534e", "D6 D0 CE C4 BB AA", 0},
      /* 13 */ {kGbk, u"A\u0e01", nullptr, EILSEQ},     // Thai
      /* 14 */ {kGbk, u"\uD55C", nullptr, EILSEQ},      // Hangul
      /* 15 */ {kGbk, u"\U00020000", nullptr, EILSEQ},  // a pair, outside GBK
      /* 16 */ {kBig5, u"\u4e2d\u6587", "A4 A4 A4 E5", 0},
      /* 17 */ {kBig5, u"\u534e", nullptr, EILSEQ},  // simplified
      /* 18 */ {kShiftJis, u"\u65e5\u672c\uff71", "93 FA 96 7B B1", 0},
      /* 19 */ {kShiftJis, u"\uD55C", nullptr, EILSEQ},
      /* 20 */ {kEucKr, u"\uD55C\uAD6D", "C7 D1 B1 B9", 0},
      /* 21 */ {kEucKr, u"\u0e01", nullptr, EILSEQ},
  };
  return rows;
}

// The conversion's own line, then the reason the export records.
std::string FailedLines(const char *encoding, int error) {
  return std::string("iconv failed to convert str from UTF-16LE to ") + encoding + ". errno " +
         std::to_string(error) + "\nMV_Pos_PrintTextIn";
}

}  // namespace

// A converted text is one write of its bytes; a text that does not convert
// writes nothing and says why on the debug channel, never on the caller's
// standard output.
TEST(TextEncoding, EachEncodingHoldsWhatItCan) {
  ASSERT_TRUE(testing_support::kDebugChannelOn);
  RecordedPort port;
  for (size_t i = 0; i < Rows().size(); ++i) {
    const EncodingRow &row = Rows()[i];
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int result = row.encoding.print(port.Handle(), row.text.c_str());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "row " << i;
    if (row.bytes != nullptr) {
      EXPECT_EQ(result, 1) << "row " << i;
      EXPECT_EQ(port.TakeWrites(), Writes{Hex(row.bytes)}) << "row " << i;
      EXPECT_EQ(err, "") << "row " << i;
    } else {
      EXPECT_EQ(result, 0) << "row " << i;
      EXPECT_EQ(port.TakeWrites(), Writes{}) << "row " << i;
      EXPECT_EQ(err.rfind(FailedLines(row.encoding.name, row.error), 0), 0u) << err << "row " << i;
      EXPECT_NE(err.find(row.error == EINVAL ? "half a surrogate pair"
                                             : std::string("has no form in ") + row.encoding.name),
                std::string::npos)
          << err << "row " << i;
    }
  }
}

TEST(TextEncoding, EmptyTextWritesNothing) {
  RecordedPort port;
  for (Print print : {kUtf8.print, kGbk.print, kBig5.print, kShiftJis.print, kEucKr.print}) {
    EXPECT_EQ(print(port.Handle(), u""), 1);
    EXPECT_EQ(print(port.Handle(), nullptr), 0);
  }
  EXPECT_EQ(port.TakeWrites(), Writes{});
}

// The frame comes first: a bad handle converts nothing; its reason is the
// handle.
TEST(TextEncoding, BadHandlesAndClosedPorts) {
  RecordedPort closed;
  closed.ClosePort();
  ::testing::internal::CaptureStderr();
  for (MV_HANDLE h : {static_cast<MV_HANDLE>(nullptr), StaleHandle()}) {
    EXPECT_EQ(MV_Pos_PrintTextInGBK(h, u"\u0e01"), 0);
    EXPECT_EQ(MV_Pos_PrintTextInUTF8(h, u"A"), 0);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("iconv"), std::string::npos) << err;
  EXPECT_NE(err.find("MV_Pos_PrintTextInGBK: handle"), std::string::npos) << err;
  EXPECT_EQ(MV_Pos_PrintTextInUTF8(closed.Handle(), u"A"), 0);
  EXPECT_EQ(MV_Pos_PrintTextInUTF8(closed.Handle(), u""), 0);
}

TEST(TextEncoding, UnknownEncodingFailsWithAReason) {
  std::string out = "kept";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ConvertText(u"A", "NO-SUCH-ENCODING", out));
  EXPECT_FALSE(ConvertText(nullptr, kEncodingUtf8, out));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "text: no conversion to NO-SUCH-ENCODING on this system\ntext is NULL\n");
  EXPECT_EQ(out, "kept");
  // A byte-order mark is a character like any other, not an instruction.
  ASSERT_TRUE(ConvertText(u"\ufeffA", kEncodingUtf8, out));
  EXPECT_EQ(out,
            "\xEF\xBB\xBF"
            "A");
}

TEST(NarrowWide, WithoutAUsableLocaleBytesAreWidenedAsTheyAre) {
  for (const char *plain : {"C", "POSIX"}) {
    UserLocaleIs locale(plain);
    EXPECT_EQ(NarrowToWide("A\xC4"), u"A\xFFC4");
    EXPECT_EQ(NarrowToWide("\x7F\x80"), u"\x007F\xFF80");
    EXPECT_EQ(WideToNarrow(u"\u00e9\u4e2d"), "\xE9\x2D");
  }
}

TEST(NarrowWide, TheUsersLocaleConverts) {
  UserLocaleIs locale("C.UTF-8");
  EXPECT_EQ(NarrowToWide("A\xE4\xB8\xAD"), u"A\u4e2d");
  EXPECT_EQ(NarrowToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(NarrowToWide(""), u"");
  EXPECT_EQ(NarrowToWide(nullptr), u"");
  // A byte that starts nothing is replaced and the rest still converts.
  EXPECT_EQ(NarrowToWide("\xC4"
                         "A\xE4\xB8"),
            u"\uFFFD"
            u"A\uFFFD\uFFFD");
  EXPECT_EQ(WideToNarrow(u"\U0001F600\u00e9"), "\xF0\x9F\x98\x80\xC3\xA9");
  EXPECT_EQ(WideToNarrow(u"\xDE00"
                         u"A"),
            "?A");
  EXPECT_EQ(NarrowToWide(WideToNarrow(u"\u4e2d\u6587 text").c_str()), u"\u4e2d\u6587 text");
}

// The conversions use a locale of the calling thread: the process's locale
// and the thread's own stay as they were, whatever other threads do.
TEST(NarrowWide, TheProcessLocaleIsLeftAlone) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  UserLocaleIs locale("C.UTF-8");
  const locale_t before = uselocale(static_cast<locale_t>(nullptr));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(NarrowToWide("\xE4\xB8\xAD"), u"\u4e2d");
        EXPECT_EQ(WideToNarrow(u"\u4e2d"), "\xE4\xB8\xAD");
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(NarrowToWide("\xC3\xA9"), u"\u00e9");
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), before);
  // Under the process's own C locale the C library still sees one byte as
  // one character: nothing switched it.
  EXPECT_EQ(MB_CUR_MAX, 1u);
}
