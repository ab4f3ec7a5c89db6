// The board file lists without a window: addresses from file names, their
// order, the flash they need, the image built from them, and the V2
// board's configuration and font table, over files on disk.
#include "BoardV2Config.h"
#include "BoardV2Request.h"
#include "ExtendedFontTable.h"
#include "FlashFileList.h"
#include "FlashFileName.h"
#include "FlashImage.h"
#include "support/tool_test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <iterator>

namespace {

using toolsupport::TempDir;

// Builds a list entry with empty data; the code under test reads bytes from the file path.
KxWriteFlashParameters entry(int command, uint32_t address, const QString &file) {
  return KxWriteFlashParameters{command, address, file, QByteArray()};
}

// Rows 0 and 1 differ in case yet give the same address. Row 1's name fits both the test rule and
// the boot rule, and the test rule wins. Names matching no rule get 0x200000.
TEST(FlashFileName, ProgramAddressFromName) {
  static const struct {
    const char *name;
    uint32_t address;
  } cases[] = {
      /* 0 */ {"ForFlashTest_v1.bin", 0x100000},
      /* 1 */ {"x/forflashtest.boot.bin", 0x100000},  // the test rule comes first
      /* 2 */ {"Boot_v2.bin", 0x40000},
      /* 3 */ {"app.bin", 0x200000},
      /* 4 */ {"app.boot", 0x200000},  // the extension is not looked at
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(programAddressFromFileName(QString::fromUtf8(cases[i].name)), cases[i].address)
        << "row " << i;
  }
}

// Expected order: the unknown command 0x11 first, then 0xAD, then 0x2D entries by rising address,
// then 0xED. At one command and address the larger file comes first. At 0x100, small (10 bytes)
// precedes missing, which counts as 0 bytes.
TEST(FlashFileList, SortOrder) {
  TempDir dir;
  const QString big = dir.write(QStringLiteral("big.bin"), QByteArray(300, 'b'));
  const QString small = dir.write(QStringLiteral("small.bin"), QByteArray(10, 's'));
  const QString missing = dir.path() + QStringLiteral("/missing.bin");
  QList<KxWriteFlashParameters> list = {entry(0xED, 0, big),        entry(0x2D, 0x80000, small),
                                        entry(0x2D, 0x80000, big),  entry(0x2D, 0x100, small),
                                        entry(0xAD, 0, small),      entry(0x11, 0x500, small),
                                        entry(0x2D, 0x100, missing)};
  sortFlashFileList(&list);
  const QList<KxWriteFlashParameters> expected = {
      entry(0x11, 0x500, small),  // unknown commands first
      entry(0xAD, 0, small),       entry(0x2D, 0x100, small),
      entry(0x2D, 0x100, missing),  // a missing file counts as empty
      entry(0x2D, 0x80000, big),    // larger first at the same address
      entry(0x2D, 0x80000, small), entry(0xED, 0, big)};
  // ASSERT rather than EXPECT, so the loop below never indexes past either list.
  ASSERT_EQ(list.size(), expected.size());
  for (int i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].command, expected[i].command) << "row " << i;
    EXPECT_EQ(list[i].parameter, expected[i].parameter) << "row " << i;
    EXPECT_EQ(list[i].file, expected[i].file) << "row " << i;
  }
}

// The result is the smallest of 2, 4, 8 or 16 MiB that holds the highest file end, or the end
// itself past 16 MiB. Empty and missing files at 0x3000000 add nothing, or every row would need at
// least that much.
TEST(FlashFileList, NeededFlashSize) {
  TempDir dir;
  const QString k64 = dir.write(QStringLiteral("a.bin"), QByteArray(0x10000, 'a'));
  const QString k128 = dir.write(QStringLiteral("b.bin"), QByteArray(0x20000, 'b'));
  const QString empty = dir.write(QStringLiteral("e.bin"), QByteArray());
  const QString missing = dir.path() + QStringLiteral("/m.bin");
  static const struct {
    uint32_t a, b;  // addresses of the 64 KiB and the 128 KiB file
    uint64_t needed;
  } cases[] = {
      /* 0 */ {0x80000, 0x100000, 0x200000},  // ends at 0x120000
      /* 1 */ {0x1F0000, 0, 0x200000},        // exactly 2 MiB
      /* 2 */ {0x1F0001, 0, 0x400000},        // one byte over
      /* 3 */ {0x700000, 0, 0x800000},
      /* 4 */ {0, 0xFE0000, 0x1000000},
      /* 5 */ {0, 0xFE0001, 0x1000001},  // beyond every board: the end itself
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QList<KxWriteFlashParameters> list = {
        entry(0x2D, cases[i].a, k64), entry(0x2D, cases[i].b, k128), entry(0x2D, 0x3000000, empty),
        entry(0x2D, 0x3000000, missing)};
    EXPECT_EQ(neededFlashSize(list), cases[i].needed) << "row " << i;
  }
  // An empty list still needs the smallest size.
  EXPECT_EQ(neededFlashSize({}), 0x200000u);
}

// Indexes 0 to 3 map both ways to 2, 4, 8 and 16 MiB. An index outside that range gives 0, and an
// unlisted size gives -1.
TEST(FlashImage, SizeChoices) {
  static const uint32_t sizes[] = {0x200000, 0x400000, 0x800000, 0x1000000};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(flashSizeOfIndex(i), sizes[i]);
    EXPECT_EQ(flashSizeIndex(sizes[i]), i);
  }
  EXPECT_EQ(flashSizeOfIndex(-1), 0u);
  EXPECT_EQ(flashSizeOfIndex(4), 0u);
  EXPECT_EQ(flashSizeIndex(0x300000), -1);
}

// The image is flashSize bytes of 0xFF with each file copied at its address in list order. Each
// overlap adds one warning.
TEST(FlashImage, Bytes) {
  TempDir dir;
  const QString sixteen = dir.write(QStringLiteral("16.bin"), QByteArray("0123456789ABCDEF"));
  const QString two = dir.write(QStringLiteral("2.bin"), QByteArray("xy"));
  struct Piece {
    uint32_t at;
    const char *bytes;
  };
  const struct {
    std::vector<KxWriteFlashParameters> list;
    std::vector<Piece> pieces;  // everything else is 0xFF
    int warnings;
  } cases[] = {
      /* 0 */ {{}, {}, 0},
      /* 1 */ {{entry(0x2D, 0x1FFFF0, sixteen)}, {{0x1FFFF0, "0123456789ABCDEF"}}, 0},
      /* 2 */
      {{entry(0x2D, 3, two), entry(0x2D, 0x100, sixteen)},
       {{3, "xy"}, {0x100, "0123456789ABCDEF"}},
       0},
      // A later file overwrites an earlier one where they meet, and says so.
      /* 3 */
      {{entry(0x2D, 0x100, sixteen), entry(0x2D, 0x104, two)}, {{0x100, "0123xy6789ABCDEF"}}, 1},
      /* 4 */
      {{entry(0x2D, 0x104, two), entry(0x2D, 0x100, sixteen)}, {{0x100, "0123456789ABCDEF"}}, 1},
      // Touching is no overlap.
      /* 5 */
      {{entry(0x2D, 0x100, sixteen), entry(0x2D, 0x110, two)}, {{0x100, "0123456789ABCDEFxy"}}, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FlashImage built = buildFlashImage(
        QList<KxWriteFlashParameters>(cases[i].list.begin(), cases[i].list.end()), 0x200000);
    ASSERT_TRUE(built.ok) << "row " << i << ": " << built.message.toStdString();
    // The expected image starts as all 0xFF at 2 MiB, matching the size passed to buildFlashImage.
    QByteArray expected(0x200000, char(0xFF));
    for (const Piece &piece : cases[i].pieces) {
      expected.replace(int(piece.at), int(qstrlen(piece.bytes)), piece.bytes);
    }
    EXPECT_TRUE(built.image == expected) << "row " << i;
    EXPECT_EQ(built.warnings.size(), cases[i].warnings) << "row " << i;
  }
}

TEST(FlashImage, OverlapWarningNamesBothFiles) {
  TempDir dir;
  const QString a = dir.write(QStringLiteral("a.bin"), QByteArray(8, 'a'));
  const QString b = dir.write(QStringLiteral("b.bin"), QByteArray(8, 'b'));
  const FlashImage built = buildFlashImage({entry(0x2D, 0, a), entry(0x2D, 4, b)}, 0x400000);
  ASSERT_TRUE(built.ok);
  EXPECT_EQ(built.image.size(), 0x400000);
  // The warning names the later file first and the file it overwrites second.
  EXPECT_EQ(built.warnings, QStringList({"Warning: " + b + " overwrites part of " + a}));
}

// Every failure must return ok false, an exact message and an empty image.
TEST(FlashImage, Failures) {
  TempDir dir;
  const QString sixteen = dir.write(QStringLiteral("16.bin"), QByteArray(16, 'x'));
  const QString empty = dir.write(QStringLiteral("e.bin"), QByteArray());
  const QString missing = dir.path() + QStringLiteral("/missing.bin");
  const struct {
    std::vector<KxWriteFlashParameters> list;
    size_t flashSize;
    QString message;
  } cases[] = {
      /* 0 */ {{}, 0, QStringLiteral("Invalid FontSize")},
      /* 1 */ {{entry(0x2D, 0x1FFFF1, sixteen)}, 0x200000, "文件超出FLASH大小" + sixteen},
      /* 2 */ {{entry(0x2D, 0xFFFFFFFF, sixteen)}, 0x1000000, "文件超出FLASH大小" + sixteen},
      /* 3 */ {{entry(0x2D, 0, missing)}, 0x200000, "无法读取文件" + missing},
      /* 4 */
      {{entry(0x2D, 0, sixteen), entry(0x2D, 0x100, empty)}, 0x200000, "无法读取文件" + empty},
      /* 5 */ {{entry(0x2D, 0, dir.path())}, 0x200000, "无法读取文件" + dir.path()},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FlashImage built =
        buildFlashImage(QList<KxWriteFlashParameters>(cases[i].list.begin(), cases[i].list.end()),
                        cases[i].flashSize);
    EXPECT_FALSE(built.ok) << "row " << i;
    EXPECT_EQ(built.message, cases[i].message) << "row " << i;
    EXPECT_TRUE(built.image.isEmpty()) << "row " << i;
  }
}

// The text has the header, CRLF, "FONTTBL=", then comma-separated "[address-size]" pairs with
// uppercase hex digits and no trailing line break. Size is the data's length, not a file's.
TEST(ExtendedFontTable, Text) {
  const auto font = [](uint32_t address, int size) {
    return KxWriteFlashParameters{0xED, address, QStringLiteral("f.bin"), QByteArray(size, 0)};
  };
  static const struct {
    std::vector<KxWriteFlashParameters> fonts;
    const char *text;
  } cases[] = {
      /* 0 */ {{}, "[EXFONTTBL]\r\nFONTTBL="},
      /* 1 */ {{font(0x100000, 0x2000)}, "[EXFONTTBL]\r\nFONTTBL=[0x100000-0x2000]"},
      /* 2 */
      {{font(0x100000, 0x2000), font(0x200000, 0x3000)},
       "[EXFONTTBL]\r\nFONTTBL=[0x100000-0x2000],[0x200000-0x3000]"},
      /* 3 */ {{font(0xABCDEF, 0xAB)}, "[EXFONTTBL]\r\nFONTTBL=[0xABCDEF-0xAB]"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(extendedFontTable(
                  QList<KxWriteFlashParameters>(cases[i].fonts.begin(), cases[i].fonts.end())),
              QByteArray(cases[i].text))
        << "row " << i;
  }
}

// Section and key names are matched without regard to case, and spaces around "=" are allowed.
// Values may be decimal or 0x/0X hex. A missing key, another section, or a value that does not
// parse (including a negative one) gives 0.
TEST(BoardV2Config, Addresses) {
  TempDir dir;
  static const struct {
    const char *text;
    uint32_t isp, factory, font;
  } cases[] = {
      /* 0 */ {"[APPADDR]\nISP_ADDR=262144\nAPP_FAC_ADDR=1048576\nFONT_ADDR=2097152\n", 0x40000,
               0x100000, 0x200000},
      /* 1 */
      {"[APPADDR]\nISP_ADDR=0x40000\nAPP_FAC_ADDR=0X100000\nFONT_ADDR=0x1a0000\n", 0x40000,
       0x100000, 0x1A0000},
      /* 2 */ {"[appaddr]\nisp_addr = 10\nApp_Fac_Addr=20\nfont_addr=30\n", 10, 20, 30},
      /* 3 */ {"[APPADDR]\nISP_ADDR=0x40000\n", 0x40000, 0, 0},
      /* 4 */ {"[OTHER]\nISP_ADDR=1\nAPP_FAC_ADDR=2\nFONT_ADDR=3\n", 0, 0, 0},
      /* 5 */ {"[APPADDR]\nISP_ADDR=abc\nAPP_FAC_ADDR=0xZZ\nFONT_ADDR=-5\n", 0, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QString path = dir.write(QStringLiteral("board%1.ini").arg(i), cases[i].text);
    const BoardV2Addresses read = readBoardV2Addresses(path);
    EXPECT_EQ(read.isp, cases[i].isp) << "row " << i;
    EXPECT_EQ(read.factory, cases[i].factory) << "row " << i;
    EXPECT_EQ(read.font, cases[i].font) << "row " << i;
  }
  const BoardV2Addresses none = readBoardV2Addresses(dir.path() + QStringLiteral("/none.ini"));
  // A missing file yields addresses that are not valid().
  EXPECT_FALSE(none.valid());
}

class BoardV2RequestTest : public ::testing::Test {
 protected:
  // dir_ is declared first, so it exists before the member initializers below write into it.
  TempDir dir_;
  QString config_ = dir_.write(QStringLiteral("board.ini"),
                               "[APPADDR]\nISP_ADDR=0x40000\nAPP_FAC_ADDR=0x100000\n"
                               "FONT_ADDR=0x200000\n");
  QString fontA_ = dir_.write(QStringLiteral("a.bin"), QByteArray(0x2000, 'a'));
  QString fontB_ = dir_.write(QStringLiteral("b.bin"), QByteArray(0x3000, 'b'));
};

// The arguments are the configuration, an empty boot file, the factory file, the font list, and
// the outputs.
TEST_F(BoardV2RequestTest, ListsFromTheConfiguration) {
  BoardV2Request request;
  QString error;
  ASSERT_TRUE(prepareBoardV2Request(config_, QString(), QStringLiteral("fac.bin"),
                                    {entry(0xED, 0x300000, fontA_), entry(0xED, 0x400000, fontB_)},
                                    &request, &error))
      << error.toStdString();
  ASSERT_EQ(request.configuration.size(), 1);
  EXPECT_EQ(request.configuration[0].command, 0xAD);
  EXPECT_EQ(request.configuration[0].file, config_);
  // No boot file: only the factory program, at APP_FAC_ADDR.
  ASSERT_EQ(request.programs.size(), 1);
  EXPECT_EQ(request.programs[0].command, 0x2D);
  EXPECT_EQ(request.programs[0].parameter, 0x100000u);
  ASSERT_EQ(request.fonts.size(), 2);
  EXPECT_EQ(request.fonts[1].data, QByteArray(0x3000, 'b'));
  ASSERT_EQ(request.extraData.size(), 1);
  EXPECT_EQ(request.extraData[0].command, 0xBD);
  EXPECT_EQ(request.extraData[0].file, QStringLiteral("EXFONTTBL.ini"));
  // The table uses the fonts' own addresses, 0x300000 and 0x400000, not FONT_ADDR, and sizes taken
  // from the bytes read.
  EXPECT_EQ(request.extraData[0].data,
            QByteArray("[EXFONTTBL]\r\nFONTTBL=[0x300000-0x2000],[0x400000-0x3000]"));
}

TEST_F(BoardV2RequestTest, Refusals) {
  // APP_FAC_ADDR is 0 here, which makes the configuration invalid even though FONT_ADDR is set.
  const QString zero = dir_.write(QStringLiteral("zero.ini"),
                                  "[APPADDR]\nISP_ADDR=0x40000\nAPP_FAC_ADDR=0\nFONT_ADDR=1\n");
  const QString missing = dir_.path() + QStringLiteral("/missing.bin");
  const QString invalid = QStringLiteral("无效配置文件，ISP_ADDR或APP_FAC_ADDR或FONT_ADDR无效。");
  const struct {
    QString config;
    QString font;
    QString error;
  } cases[] = {
      /* 0 */ {QString(), fontA_, QStringLiteral("请选择配置文件")},
      /* 1 */ {zero, fontA_, invalid},
      /* 2 */ {dir_.path() + QStringLiteral("/none.ini"), fontA_, invalid},
      /* 3 */ {config_, missing, "读取文件失败" + missing},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    BoardV2Request request;
    QString error;
    EXPECT_FALSE(prepareBoardV2Request(cases[i].config, QStringLiteral("boot.bin"), QString(),
                                       {entry(0xED, 0, cases[i].font)}, &request, &error))
        << "row " << i;
    EXPECT_EQ(error, cases[i].error) << "row " << i;
  }
}

}  // namespace

int main(int argc, char **argv) {
  // The application object is created before any test runs, so Qt code the tests call has one
  // available.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
