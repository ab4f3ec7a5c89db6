// The receipt commands of printer state, feeding, cutting and plain text:
// one table of calls and the writes they make, the layout record the
// setters keep, commands made of several writes when one fails, bad handles
// and closed ports, and a receipt through every transport.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "morvane.h"
#include "support/receipt_test_util.h"
#include "support/descriptor_io.h"
#include "support/fake_devices.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/pty_pair.h"

using namespace morvane;
using namespace receipt_test;
using morvane::testing_support::ReadFileText;
using morvane::testing_support::ReadUpTo;

namespace {

using Call = std::function<int(MV_HANDLE)>;

// Every command once, and the edges of their arguments.
const std::vector<Row> &CommandRows() {
  // Built once on first use and shared by both tests that read it. Each row gives a name, the
  // call, the result it must return and the writes it must make, in order. Wide arguments keep
  // only their low bytes, little-endian: width 0x12345 sends 45 23, and -300 sends D4 FE. Text
  // scale keeps 3 bits of each factor, so (9, 15) becomes (1, 7), or 0x17. A 600-dot feed is split
  // into 255 + 255 + 90 (0x5A). A beep counts whole 100 ms units, so 250 ms gives 2 and 99 ms
  // gives 0.
  static const std::vector<Row> rows = {
      /*  0 */ {"reset", MV_Pos_ResetPrinter, 1, {Hex("1B 40")}},
      /*  1 */ {"multi-byte mode", MV_Pos_SetMultiByteMode, 1, {Hex("1C 26")}},
      /*  2 */ {"single-byte mode", MV_Pos_SetSingleByteMode, 1, {Hex("1C 2E")}},
      /*  3 */
      {"encoding cut to a byte",
       [](MV_HANDLE h) { return MV_Pos_SetMultiByteEncoding(h, 0x101); },
       1,
       {Hex("1B 39 01")}},
      /*  4 */
      {"character set",
       [](MV_HANDLE h) { return MV_Pos_SetCharacterSet(h, 15); },
       1,
       {Hex("1B 52 0F")}},
      /*  5 */
      {"code page",
       [](MV_HANDLE h) { return MV_Pos_SetCharacterCodepage(h, 255); },
       1,
       {Hex("1B 74 FF")}},
      /*  6 */
      {"movement unit",
       [](MV_HANDLE h) { return MV_Pos_SetMovementUnit(h, 180, 360); },
       1,
       {Hex("1D 50 B4 68")}},
      /*  7 */
      {"left margin",
       [](MV_HANDLE h) { return MV_Pos_SetPrintAreaLeftMargin(h, 0x1234); },
       1,
       {Hex("1D 4C 34 12")}},
      /*  8 */
      {"width cut to 16 bits",
       [](MV_HANDLE h) { return MV_Pos_SetPrintAreaWidth(h, 0x12345); },
       1,
       {Hex("1D 57 45 23")}},
      /*  9 */
      {"horizontal absolute",
       [](MV_HANDLE h) { return MV_Pos_SetHorizontalAbsolutePrintPosition(h, 576); },
       1,
       {Hex("1B 24 40 02")}},
      /* 10 */
      {"horizontal relative -1",
       [](MV_HANDLE h) { return MV_Pos_SetHorizontalRelativePrintPosition(h, -1); },
       1,
       {Hex("1B 5C FF FF")}},
      /* 11 */
      {"horizontal relative 300",
       [](MV_HANDLE h) { return MV_Pos_SetHorizontalRelativePrintPosition(h, 300); },
       1,
       {Hex("1B 5C 2C 01")}},
      /* 12 */
      {"horizontal relative -300",
       [](MV_HANDLE h) { return MV_Pos_SetHorizontalRelativePrintPosition(h, -300); },
       1,
       {Hex("1B 5C D4 FE")}},
      /* 13 */
      {"vertical absolute",
       [](MV_HANDLE h) { return MV_Pos_SetVerticalAbsolutePrintPosition(h, 100); },
       1,
       {Hex("1D 24 64 00")}},
      /* 14 */
      {"vertical relative -2",
       [](MV_HANDLE h) { return MV_Pos_SetVerticalRelativePrintPosition(h, -2); },
       1,
       {Hex("1D 5C FE FF")}},
      /* 15 */
      {"alignment", [](MV_HANDLE h) { return MV_Pos_SetAlignment(h, 2); }, 1, {Hex("1B 61 02")}},
      /* 16 */
      {"text scale 1 1",
       [](MV_HANDLE h) { return MV_Pos_SetTextScale(h, 1, 1); },
       1,
       {Hex("1D 21 11")}},
      /* 17 */
      {"text scale keeps 3 bits",
       [](MV_HANDLE h) { return MV_Pos_SetTextScale(h, 9, 15); },
       1,
       {Hex("1D 21 17")}},
      /* 18 */
      {"ascii font",
       [](MV_HANDLE h) { return MV_Pos_SetAsciiTextFontType(h, 1); },
       1,
       {Hex("1B 4D 01")}},
      /* 19 */
      {"ascii right spacing",
       [](MV_HANDLE h) { return MV_Pos_SetAsciiTextCharRightSpacing(h, 5); },
       1,
       {Hex("1B 20 05")}},
      /* 20 */
      {"kanji spacing",
       [](MV_HANDLE h) { return MV_Pos_SetKanjiTextCharSpacing(h, 2, 3); },
       1,
       {Hex("1C 53 02 03")}},
      /* 21 */
      {"line height",
       [](MV_HANDLE h) { return MV_Pos_SetTextLineHeight(h, 30); },
       1,
       {Hex("1B 33 1E")}},
      /* 22 */
      {"bold", [](MV_HANDLE h) { return MV_Pos_SetTextBold(h, 1); }, 1, {Hex("1B 45 01")}},
      /* 23 */
      {"underline is two writes",
       [](MV_HANDLE h) { return MV_Pos_SetTextUnderline(h, 2); },
       1,
       {Hex("1B 2D 02"), Hex("1C 2D 02")}},
      /* 24 */
      {"upside down",
       [](MV_HANDLE h) { return MV_Pos_SetTextUpsideDown(h, 1); },
       1,
       {Hex("1B 7B 01")}},
      /* 25 */
      {"white on black",
       [](MV_HANDLE h) { return MV_Pos_SetTextWhiteOnBlack(h, 1); },
       1,
       {Hex("1D 42 01")}},
      /* 26 */
      {"rotate", [](MV_HANDLE h) { return MV_Pos_SetTextRotate(h, 1); }, 1, {Hex("1B 56 01")}},
      /* 27 */
      {"barcode unit width",
       [](MV_HANDLE h) { return MV_Pos_SetBarcodeUnitWidth(h, 3); },
       1,
       {Hex("1D 77 03")}},
      /* 28 */
      {"barcode height cut to a byte",
       [](MV_HANDLE h) { return MV_Pos_SetBarcodeHeight(h, 300); },
       1,
       {Hex("1D 68 2C")}},
      /* 29 */
      {"barcode text font",
       [](MV_HANDLE h) { return MV_Pos_SetBarcodeReadableTextFontType(h, 1); },
       1,
       {Hex("1D 66 01")}},
      /* 30 */
      {"barcode text position",
       [](MV_HANDLE h) { return MV_Pos_SetBarcodeReadableTextPosition(h, 2); },
       1,
       {Hex("1D 48 02")}},
      /* 31 */
      {"density", [](MV_HANDLE h) { return MV_Pos_SetPrintDensity(h, 7); }, 1, {Hex("12 23 07")}},
      /* 32 */
      {"speed",
       [](MV_HANDLE h) { return MV_Pos_SetPrintSpeed(h, 0x10102); },
       1,
       {Hex("1F 28 73 02 00 02 01")}},
      /* 33 */
      {"feed lines", [](MV_HANDLE h) { return MV_Pos_FeedLine(h, 3); }, 1, {Hex("1B 64 03")}},
      /* 34 */
      {"feed 0 dots", [](MV_HANDLE h) { return MV_Pos_FeedDot(h, 0); }, 1, {Hex("1B 4A 00")}},
      /* 35 */
      {"feed 255 dots ends with an empty step",
       [](MV_HANDLE h) { return MV_Pos_FeedDot(h, 255); },
       1,
       {Hex("1B 4A FF"), Hex("1B 4A 00")}},
      /* 36 */
      {"feed 600 dots",
       [](MV_HANDLE h) { return MV_Pos_FeedDot(h, 600); },
       1,
       {Hex("1B 4A FF"), Hex("1B 4A FF"), Hex("1B 4A 5A")}},
      /* 37 */ {"full cut", MV_Pos_FullCutPaper, 1, {Hex("1B 69")}},
      /* 38 */ {"half cut", MV_Pos_HalfCutPaper, 1, {Hex("1B 6D")}},
      /* 39 */ {"feed and half cut", MV_Pos_FeedAndHalfCutPaper, 1, {Hex("1D 56 42 00")}},
      /* 40 */
      {"drawer",
       [](MV_HANDLE h) { return MV_Pos_KickOutDrawer(h, 0, 25, 250); },
       1,
       {Hex("1B 70 00 19 FA")}},
      /* 41 */
      {"beep 250 ms is 2 units",
       [](MV_HANDLE h) { return MV_Pos_Beep(h, 3, 250); },
       1,
       {Hex("1B 42 03 02")}},
      /* 42 */
      {"beep 99 ms is 0 units",
       [](MV_HANDLE h) { return MV_Pos_Beep(h, 1, 99); },
       1,
       {Hex("1B 42 01 00")}},
      /* 43 */ {"self test", MV_Pos_PrintSelfTestPage, 1, {Hex("12 54")}},
      /* 44 */
      {"text as it is",
       [](MV_HANDLE h) { return MV_Pos_PrintText(h, "Hi\xC4\n"); },
       1,
       {Hex("48 69 C4 0A")}},
      /* 45 */
      {"bytes with a zero",
       [](MV_HANDLE h) {
         // The length of 3 is passed explicitly, so the zero byte inside the literal is sent, not
         // treated as the end of the text.
         return MV_Pos_PrintTextInBytes(h, reinterpret_cast<const unsigned char *>("a\0b"), 3);
       },
       1,
       {Hex("61 00 62")}},
  };
  // A reference to the single static vector is returned, so callers never copy the table.
  return rows;
}

// Calls that write nothing, whatever the port.
const std::vector<Row> &NothingRows() {
  // Empty input succeeds without sending anything, while null text and a negative length fail.
  // Both cases leave the port untouched, which is what lets NothingRows run on any port.
  static const std::vector<Row> rows = {
      /* 0 */ {"empty text", [](MV_HANDLE h) { return MV_Pos_PrintText(h, ""); }, 1, {}},
      /* 1 */
      {"no bytes", [](MV_HANDLE h) { return MV_Pos_PrintTextInBytes(h, nullptr, 0); }, 1, {}},
      /* 2 */ {"null text", [](MV_HANDLE h) { return MV_Pos_PrintText(h, nullptr); }, 0, {}},
      /* 3 */
      {"negative length",
       [](MV_HANDLE h) {
         // A negative length is refused outright instead of being cut or read as a large unsigned
         // count.
         return MV_Pos_PrintTextInBytes(h, reinterpret_cast<const unsigned char *>("x"), -1);
       },
       0,
       {}},
  };
  return rows;
}

// Wrapped as named functions so the loop below can build Call objects from them. The underline
// call and the 255-dot feed are each two writes, by rows 23 and 35 of the table.
int Underline1(MV_HANDLE h) { return MV_Pos_SetTextUnderline(h, 1); }
int Feed255(MV_HANDLE h) { return MV_Pos_FeedDot(h, 255); }

// The process id keeps test processes that run at the same time from sharing one file.
std::string TempPath(const std::string &name) {
  return testing::TempDir() + name + "." + std::to_string(getpid());
}

// Closes a TCP handle as a printer would see it: the SDK shuts its side
// down, the peer reads to the end and closes, and the close returns at once
// instead of lingering for the peer.
void CloseAgainstPeer(MV_HANDLE h, int peer) {
  // The close runs on its own thread, because this thread must drain the peer while the SDK shuts
  // its side down.
  std::thread closer([h] { EXPECT_EQ(MV_Port_Close(h), 1); });
  // Reads until a read comes back empty, meaning end of stream or the 5000 ms wait, so every byte
  // the SDK flushed is consumed.
  while (!ReadUpTo(peer, 1 << 16, 5000).empty()) {
  }
  // The peer is closed only after the drain; the join then waits for MV_Port_Close to report its
  // result.
  close(peer);
  closer.join();
}

}  // namespace

TEST(PosCommands, EachCallMakesItsWrites) {
  // One port serves both tables in turn, since the NothingRows rows add no writes.
  RecordedPort port;
  ExpectRows(port, CommandRows());
  ExpectRows(port, NothingRows());
}

TEST(PosCommands, NoHandleNoPortNoCommand) {
  // The NothingRows rows that return 1 on a good port must fail here too. A bad handle is
  // therefore rejected before the empty-input shortcut.
  ForEachBadHandle([](MV_HANDLE h) {
    ExpectRowsFail(h, CommandRows());
    ExpectRowsFail(h, NothingRows());
  });
}

TEST(PosLayoutState, StartsWithThePrintersDefaults) {
  RecordedPort port;
  // The record is read straight from the handle, with no command sent first, so these are its
  // starting values.
  KxHandleRef ref(port.Handle());
  const KxPosLayoutState &s = ref->posLayout;
  // Fields are gathered into an array so a single comparison shows every mismatch at once.
  const int32_t fields[] = {s.baselineOffset,
                            s.textWidthScale,
                            s.textHeightScale,
                            s.singleByteCharWidth,
                            s.singleByteCharHeight,
                            s.multiByteCharWidth,
                            s.multiByteCharHeight,
                            s.barcodeUnitWidth,
                            s.barcodeHeight,
                            s.barcodeReadableTextPosition,
                            s.barcodeReadableTextFontType,
                            s.pageAreaWidth,
                            s.pageAreaHeight,
                            s.pageDrawDirection};
  // The expected values are: baseline 3 dots, scales 0, single-byte cells 12 x 24, multi-byte
  // cells 24 x 24, barcode unit 2, height 60, text position 2, font 0, and a page area and
  // direction of 0.
  EXPECT_EQ(std::vector<int32_t>(std::begin(fields), std::end(fields)),
            (std::vector<int32_t>{3, 0, 0, 12, 24, 24, 24, 2, 60, 2, 0, 0, 0, 0}));
}

// The whole argument is kept, not the byte sent; a setter whose command did
// not go out keeps nothing.
TEST(PosLayoutState, SettersKeepTheirArgumentOnceWritten) {
  // The buffer holds 8 bytes. The two 3-byte commands below fill 6 of them, so the third needs 9
  // and fails.
  RecordedPort port(8);
  MV_HANDLE h = port.Handle();
  EXPECT_EQ(MV_Pos_SetBarcodeHeight(h, 300), 1);
  // The -15 is stored whole even though only 3 bits of it are sent.
  EXPECT_EQ(MV_Pos_SetTextScale(h, 9, -15), 1);
  // The refused command must leave the recorded unit width unchanged. Nothing shows that here,
  // because the retry below later stores 0x1FF.
  EXPECT_EQ(MV_Pos_SetBarcodeUnitWidth(h, 0x1FF), 0);  // the buffer is full
  EXPECT_EQ(MV_Pos_SetBarcodeReadableTextPosition(h, 3), 0);
  // Emptying the buffer frees room, and the same calls then go out and are stored.
  port.TakeWrites();
  EXPECT_EQ(MV_Pos_SetBarcodeUnitWidth(h, 0x1FF), 1);
  EXPECT_EQ(MV_Pos_SetBarcodeReadableTextFontType(h, -1), 1);
  port.TakeWrites();
  EXPECT_EQ(MV_Pos_SetBarcodeReadableTextPosition(h, 3), 1);
  KxHandleRef ref(h);
  const KxPosLayoutState &s = ref->posLayout;
  EXPECT_EQ(s.barcodeHeight, 300);
  EXPECT_EQ(s.textWidthScale, 9);
  EXPECT_EQ(s.textHeightScale, -15);
  EXPECT_EQ(s.barcodeUnitWidth, 0x1FF);
  EXPECT_EQ(s.barcodeReadableTextFontType, -1);
  EXPECT_EQ(s.barcodeReadableTextPosition, 3);
  // The baseline offset is set by none of these calls and keeps its starting 3.
  EXPECT_EQ(s.baselineOffset, 3);
}

// A command of several writes succeeds only when all of them did, and sends
// nothing after the first that failed. Reporting the last write's result
// alone would call both of these a success.
TEST(PosCommands, SeveralWritesSucceedOnlyTogether) {
  // Each call gets a fresh port, so no filter or writes carry over between them.
  for (Call call : {Call(Underline1), Call(Feed255)}) {
    RecordedPort port;
    RefuseWrite refuse(0);
    // Index 0 refuses the first write. The call fails at once and its second write is never
    // attempted.
    port.SetFilter(&refuse);
    EXPECT_EQ(call(port.Handle()), 0);
    EXPECT_EQ(port.TakeWrites(), Writes{});
    // The same filter lets the repeat through with both writes, which shows that only that one
    // write was refused.
    EXPECT_EQ(call(port.Handle()), 1);  // the port itself is fine
    EXPECT_EQ(port.TakeWrites().size(), 2u);
    port.SetFilter(nullptr);
  }
  // Room for one step of 600 dots: the feed stops there.
  RecordedPort small(3);
  EXPECT_EQ(MV_Pos_FeedDot(small.Handle(), 600), 0);
  EXPECT_EQ(small.TakeWrites(), Writes{Hex("1B 4A FF")});
  // After emptying the buffer, the underline's first write fits and its second does not. The
  // result is 0, and only the first write is recorded.
  EXPECT_EQ(MV_Pos_SetTextUnderline(small.Handle(), 1), 0);
  EXPECT_EQ(small.TakeWrites(), Writes{Hex("1B 2D 01")});
}

// Commands wait no longer than the default write time-out: a peer that
// never reads makes a large command fail instead of hanging the caller for
// the hour an opened port starts with.
TEST(PosCommands, WritesWaitTheDefaultTimeOut) {
  loopback::TcpListener listener;
  MV_HANDLE h = MV_Port_OpenTcp(nullptr, "127.0.0.1", listener.Port(), 3000, 0);
  ASSERT_NE(h, nullptr);
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  // 200 ms replaces the long default, so the write below gives up quickly.
  ASSERT_EQ(MV_Port_SetDefaultWriteTimeout(h, 200), 1);
  // 64 MiB, far more than loopback socket buffers take while the peer reads nothing.
  const std::vector<unsigned char> big(64 << 20, 'x');
  EXPECT_EQ(MV_Pos_PrintTextInBytes(h, big.data(), static_cast<int>(big.size())), 0);
  // Draining here lets the close finish even though bytes are still queued.
  CloseAgainstPeer(h, peer);
}

namespace {

// A receipt of every kind of command: text, converted text, a barcode, a
// QR code, a rule and a picture in each framing.
void PrintReceipt(MV_HANDLE h) {
  // 1440 bytes, 48 to a row over 30 rows, which is 384 dots wide. Multiplying by 37 modulo 251
  // varies the bytes, so a shifted or dropped byte changes the output.
  std::vector<uint8_t> dots(48 * 30);
  for (size_t i = 0; i < dots.size(); ++i) dots[i] = static_cast<uint8_t>(i * 37 % 251);
  // Elements of a braced list are evaluated left to right, so the commands go out in the order
  // written. The three picture calls differ only in their last argument.
  const int results[] = {
      MV_Pos_ResetPrinter(h),
      MV_Pos_SetAlignment(h, 1),
      MV_Pos_PrintText(h, "Morvane\n"),
      MV_Pos_SetMultiByteMode(h),
      MV_Pos_PrintTextInGBK(h, u"\u4e2d\u6587\n"),
      MV_Pos_SetTextUnderline(h, 1),
      MV_Pos_PrintBarcode_Code128Auto(h, "AB1234567"),
      MV_Pos_PrintQRCode(h, 0, 2, "https://example.com/"),
      MV_Pos_PrintHorizontalLineSpecifyThickness(h, 0, 575, 2),
      MV_Pos_PrintRasterImageFromPixels(h, dots.data(), 48 * 30, 48 * 8, 30, 48, 1, 0, 0),
      MV_Pos_PrintRasterImageFromPixels(h, dots.data(), 48 * 30, 48 * 8, 30, 48, 1, 0, 1),
      MV_Pos_PrintRasterImageFromPixels(h, dots.data(), 48 * 30, 48 * 8, 30, 48, 1, 0, 2),
      MV_Pos_FeedDot(h, 300),
      MV_Pos_FeedAndHalfCutPaper(h),
  };
  // Each result is checked alone, so a failure names the command that broke.
  for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], 1) << "command " << i;
}

// The receipt as the memory buffer gets it, write by write.
Writes ReceiptWrites() {
  // The memory port keeps each write apart. That reference serves as the expected byte stream and
  // as the unit for USB padding.
  RecordedPort port;
  PrintReceipt(port.Handle());
  return port.TakeWrites();
}

// Prints the receipt on a thread of its own while the test reads the
// device's end, so a full pseudo-terminal or socket cannot stall it.
Bytes PrintAndRead(MV_HANDLE h, size_t count, const std::function<Bytes(size_t)> &read) {
  // The printing thread fills the device while this thread reads exactly count bytes from the far
  // end.
  std::thread printer([h] { PrintReceipt(h); });
  Bytes got = read(count);
  printer.join();
  return got;
}

}  // namespace

TEST(PosTransports, AReceiptReachesEveryKindOfPort) {
  // Every transport must deliver these same bytes, in the same order.
  const Writes writes = ReceiptWrites();
  const Bytes expected = Concat(writes);
  // Guards against a receipt that silently lost most of its content, which would make the
  // comparisons below trivial.
  ASSERT_GT(expected.size(), 3000u);

  const std::string path = TempPath("receipt.prn");
  MV_HANDLE file = MV_Port_OpenFile(path.c_str());
  ASSERT_NE(file, nullptr);
  PrintReceipt(file);
  // The file is read only after the close returns 1, so everything written is in it.
  EXPECT_EQ(MV_Port_Close(file), 1);
  EXPECT_EQ(ReadFileText(path), std::string(expected.begin(), expected.end()));
  std::remove(path.c_str());

  loopback::TcpListener listener;
  MV_HANDLE tcp = MV_Port_OpenTcp(nullptr, "127.0.0.1", listener.Port(), 3000, 0);
  ASSERT_NE(tcp, nullptr);
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  // The peer reads exactly as many bytes as the memory port recorded, waiting up to 5000 ms.
  EXPECT_EQ(PrintAndRead(tcp, expected.size(), [&](size_t n) { return ReadUpTo(peer, n, 5000); }),
            expected);
  CloseAgainstPeer(tcp, peer);

  PtyPair line;
  // A pseudo-terminal stands in for the serial line, opened at 115200 baud with 8 data bits.
  MV_HANDLE serial = MV_Port_OpenCom(line.SlavePath().c_str(), 115200, 8, 0, 0, 0, 0);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(PrintAndRead(serial, expected.size(), [&](size_t n) { return line.Read(n, 5000); }),
            expected);
  EXPECT_EQ(MV_Port_Close(serial), 1);

  // USB endpoints take whole 64-byte packets: every write is padded.
  FakeDeviceTree tree;
  PtyPair usbLine;
  // Registers a USB printer named lp0 at bus position 1-1.
  tree.AddUsbPrinter(FakeDeviceTree::Printer("lp0", "1-1"));
  // Links the printer's device node to a pseudo-terminal, so the test can read what the SDK sends.
  tree.LinkNode("usb/lp0", usbLine.SlavePath());
  Bytes padded;
  // Each write is taken by value, so resizing leaves writes untouched.
  for (Bytes w : writes) {
    // Rounds up to a multiple of 64 with zeros: a 70-byte write becomes 128 bytes, a 64-byte write
    // stays 64, and an empty one stays empty.
    w.resize((w.size() + 63) / 64 * 64, 0);
    padded.insert(padded.end(), w.begin(), w.end());
  }
  MV_HANDLE usb = MV_Port_OpenUsb("VID:0x0483,PID:0x5720", 0);
  ASSERT_NE(usb, nullptr);
  // The read counts the padded length, so the zero fill must arrive after each write in turn.
  EXPECT_EQ(PrintAndRead(usb, padded.size(), [&](size_t n) { return usbLine.Read(n, 5000); }),
            padded);
  EXPECT_EQ(MV_Port_Close(usb), 1);
}
