// morvane-print as a shell script runs it: its exit status and messages,
// and the bytes it sends, compared with what the SDK's own exports send for
// the same calls to a memory port, so that every argument is shown to reach
// the export it belongs to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "morvane.h"
#include "morvane_sim/simulator.h"
#include "support/bytes.h"
#include "support/descriptor_io.h"
#include "support/fake_devices.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/scratch_dir.h"
#include "support/sim_host.h"

extern char **environ;

namespace {

using morvane::loopback::TcpListener;
using morvane::testing_support::ReadFileBytes;
using morvane::testing_support::ReadFileText;
using morvane::testing_support::ReadUpTo;
using morvane::testing_support::ScratchDir;
using morvane::testing_support::SimHost;
using morvane::testing_support::Bytes;
using Arguments = std::vector<std::string>;

// morvane-print started with its output in files; Wait() gives the outcome.
class PrintProcess {
 public:
  // input: a file for its standard input; empty: the test's own.
  explicit PrintProcess(const Arguments &arguments, const std::string &input = "") {
    std::vector<std::string> args = {MORVANE_PRINT};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty())
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, dir_.File("out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, dir_.File("err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&pid_, MORVANE_PRINT, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << MORVANE_PRINT;
    if (rc != 0) pid_ = -1;
  }
  ~PrintProcess() {
    if (pid_ > 0) Wait();
  }

  struct Outcome {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
  };

  Outcome Wait() {
    Outcome outcome;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
      outcome.status = WEXITSTATUS(status);
    pid_ = -1;
    outcome.out = ReadFileText(dir_.File("out"));
    outcome.err = ReadFileText(dir_.File("err"));
    return outcome;
  }

 private:
  ScratchDir dir_;
  pid_t pid_ = -1;
};

PrintProcess::Outcome RunPrint(const Arguments &arguments) {
  return PrintProcess(arguments).Wait();
}

// What the exports write for calls, through a memory port, after the
// reset morvane-print begins every run with.
Bytes Expected(const std::function<void(MV_HANDLE)> &calls) {
  MV_HANDLE memory = MV_Port_OpenMemoryBuffer(1 << 20);
  EXPECT_NE(memory, nullptr);
  MV_Pos_ResetPrinter(memory);
  calls(memory);
  const unsigned char *data = MV_Port_GetMemoryBufferDataPointer(memory);
  const Bytes bytes(data, data + MV_Port_GetMemoryBufferDataLength(memory));
  MV_Port_Close(memory);
  return bytes;
}

// A grey ramp as a binary PGM, which the SDK's picture reader takes.
std::string WritePicture(const ScratchDir &dir, int width = 40, int height = 30) {
  const std::string path = dir.File("ramp" + std::to_string(width) + ".pgm");
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.put(static_cast<char>((x * 6 + y * 2) & 0xFF));
  }
  return path;
}

// The quiet zone morvane-print leaves around a symbol: a blank line each
// side and a left margin of margin dots while it prints.
void Quiet(MV_HANDLE h, int margin, void (*symbol)(MV_HANDLE)) {
  MV_Pos_FeedLine(h, 1);
  MV_Pos_SetPrintAreaLeftMargin(h, margin);
  symbol(h);
  MV_Pos_SetPrintAreaLeftMargin(h, 0);
  MV_Pos_FeedLine(h, 1);
}

// ---- Bad command lines ----

TEST(MorvanePrintCommandLine, BadOnesExitWithStatusTwoAndNameTheProblem) {
  ScratchDir dir;
  const std::string file = dir.File("bytes.bin");
  const std::string picture = WritePicture(dir);
  const std::string wide = WritePicture(dir, 600, 4);
  // A PNG header saying 20000 x 20000 dots is refused before it is decoded.
  const std::string huge = dir.File("huge.png");
  std::ofstream(huge, std::ios::binary) << std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16)
                                        << std::string("\0\0\x4E\x20\0\0\x4E\x20", 8);
  const std::string corrupt = dir.File("corrupt.png");
  std::ofstream(corrupt, std::ios::binary) << "\x89PNG\r\n\x1A\nnot really";
  const struct {
    Arguments arguments;
    std::string message;
  } kRows[] = {
      /* 0 */ {{"cut"}, "choose one port: --serial, --usb, --parallel, --tcp or --file"},
      /* 1 */ {{"-f", file, "-t", "127.0.0.1", "cut"}, "choose one port"},
      /* 2 */ {{"-f", file}, "no job given"},
      /* 3 */ {{"-f", file, "print", "x"}, "unknown job 'print'"},
      /* 4 */ {{"-f", file, "--colour=red", "cut"}, "unknown option '--colour'"},
      /* 5 */ {{"-f", file, "-z", "cut"}, "unknown option '-z'"},
      /* 6 */ {{"-f", file, "cut", "--timeout"}, "option '--timeout' needs a value"},
      /* 7 */ {{"-f", file, "--help=1"}, "option '--help' takes no value"},
      /* 8 */ {{"-f", file, "--timeout=0", "cut"}, "bad value '0' for --timeout (1 to 2147483647)"},
      /* 9 */ {{"-s", "/dev/ttyUSB0", "-b", "fast", "cut"}, "bad value 'fast' for --baud"},
      /* 10 */ {{"-t", "printer:0", "cut"}, "bad port in 'printer:0' for --tcp (1 to 65535)"},
      /* 11 */ {{"-t", ":9100", "cut"}, "bad value ':9100' for --tcp (HOST[:PORT])"},
      /* 12 */ {{"-f", file, "barcode", "ean-13"}, "barcode needs SYMBOLOGY DATA"},
      /* 13 */ {{"-f", file, "barcode", "pdf417", "1"}, "unknown symbology 'pdf417' (upc-a, "},
      /* 14 */ {{"-f", file, "barcode", "256", "1"}, "unknown symbology '256'"},
      /* 15 */
      {{"-f", file, "barcode", "code39", std::string(256, '1')},
       "barcode data must be 1 to 255 bytes"},
      /* 16 */ {{"-f", file, "qr", ""}, "qr data must be 1 to 65532 bytes"},
      /* 17 */ {{"-f", file, "feed", "256"}, "bad line count '256' for feed (0 to 255)"},
      /* 18 */
      {{"-f", file, "-e", "latin1", "text", "x"},
       "bad value 'latin1' for --encoding (UTF-8, GBK, BIG5, SHIFT-JIS or EUC-KR)"},
      /* 19 */
      {{"-f", file, "-e", "GBK", "text", "\xE0\xB8\x81"},
       "text '\xE0\xB8\x81' has characters that GBK cannot hold"},
      /* 20 */ {{"-f", file, "-e", "UTF-8", "text", "\xFF"}, "text '\xFF' is not UTF-8"},
      /* 21 */
      {{"-f", file, "--method=halftone", "image", "x.png"},
       "bad value 'halftone' for --method (dither, threshold or diffusion)"},
      /* 22 */
      {{"-f", file, "--compression=zip", "image", "x.png"},
       "bad value 'zip' for --compression (none, rle or jbig)"},
      /* 23 */ {{"-f", file, "-w", "8193", "image", "x.png"}, "bad value '8193' for --width (0 to"},
      /* 24 */
      {{"-f", file, "image", dir.File("missing.png")},
       "cannot read '" + dir.File("missing.png") + "': No such file or directory"},
      /* 25 */
      {{"-f", file, "--bar-text=left", "barcode", "ean-8", "1234567"},
       "bad value 'left' for --bar-text (none, above, below or both)"},
      /* 26 */
      {{"-f", file, "--qr-level=X", "qr", "a"}, "bad value 'X' for --qr-level (L, M, Q or H)"},
      /* 27 */
      {{"-f", file, "status"}, "status needs a port that answers: --serial, --usb or --tcp"},
      /* 28 */ {{"-p", "/dev/lp0", "cut", "status"}, "status needs a port that answers"},
      /* 29-38: barcode data the printer would refuse */
      {{"-f", file, "barcode", "ean-13", "ABCDEFGHIJKL"},
       "ean-13 data must be 12 digits, or 13 with the check digit"},
      {{"-f", file, "barcode", "ean-13", "4006381333932"},
       "ean-13 check digit of '4006381333932' is 2, not 1"},
      {{"-f", file, "barcode", "ean-8", "12345675"}, "ean-8 check digit of '12345675' is 5, not 0"},
      {{"-f", file, "barcode", "upc-a", "0123456789"}, "upc-a data must be 11 digits, or 12"},
      {{"-f", file, "barcode", "upc-e", "21234565"}, "upc-e data must be 6 digits, or 7 or 8"},
      {{"-f", file, "barcode", "upc-e", "01234564"}, "upc-e check digit of '01234564' is 4, not 5"},
      {{"-f", file, "barcode", "codabar", "1234"}, "codabar data must begin and end with A, B"},
      {{"-f", file, "barcode", "codabar", "A12x4B"}, "codabar cannot hold 'x'"},
      {{"-f", file, "barcode", "itf", "12345"}, "itf data must be an even number of digits"},
      {{"-f", file, "barcode", "code39", "abc"}, "code39 cannot hold 'a'"},
      /* 39-41: pictures found wanting before anything is sent, even after other jobs */
      {{"-f", file, "text", "A", "image", picture, "image", corrupt},
       "'" + corrupt + "' is no picture that can be read"},
      {{"-f", file, "image", huge},
       "'" + huge + "' is 20000 x 20000 dots, more than the 64 million a picture may have"},
      {{"-f", file, "--no-fit", "image", wide},
       "'" + wide + "' is 600 dots wide, wider than the paper's 576"},
      {{"-f", file, "--paper=58", "-w", "400", "image", picture},
       "width 400 is wider than the paper's 384 dots"},
      /* 42-48: the shop's jobs and options */
      {{"-f", file, "--paper=76", "cut"}, "bad value '76' for --paper (58, 80 or 112)"},
      {{"-f", file, "align", "middle"}, "bad value 'middle' for align (left, center or right)"},
      {{"-f", file, "underline", "double"}, "bad value 'double' for underline (off, on or thick)"},
      {{"-f", file, "size", "9x1"}, "bad value '9x1' for size (WxH, each 1 to 8)"},
      {{"-f", file, "codepage", "99"}, "unknown code page '99' (0 2 3 "},
      {{"-f", file, "codepage", "0", "text", "\xE2\x82\xAC"},
       "text '\xE2\x82\xAC' has characters that code page 0 (CP437) cannot hold"},
      {{"-f", file, "text", "@" + dir.File("none.txt")},
       "cannot read '" + dir.File("none.txt") + "': No such file or directory"},
  };
  for (size_t row = 0; row < std::size(kRows); ++row) {
    const auto outcome = RunPrint(kRows[row].arguments);
    EXPECT_EQ(outcome.status, 2) << "row " << row;
    EXPECT_NE(outcome.err.find("morvane-print: " + kRows[row].message), std::string::npos)
        << "row " << row << ": " << outcome.err;
    EXPECT_NE(outcome.err.find("Try 'morvane-print --help'"), std::string::npos) << "row " << row;
    EXPECT_TRUE(outcome.out.empty()) << "row " << row;
  }
  // Nothing was opened, so nothing was written.
  EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST(MorvanePrintCommandLine, HelpAndVersionNeedNoPort) {
  const auto help = RunPrint({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char *job :
       {"text TEXT", "image FILE", "barcode SYMBOLOGY DATA", "qr DATA", "feed LINES", "cut",
        "align WHERE", "bold on|off", "underline off|on|thick", "size WxH", "codepage N",
        "drawer [2|5]", "beep", "selftest", "status"})
    EXPECT_NE(help.out.find(std::string("\n  ") + job + " "), std::string::npos) << job;
  const auto version = RunPrint({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("morvane-print (libmorvane ") + MV_Library_Version() + ")\n");
}

// ---- Jobs: the bytes are the exports' ----

TEST(MorvanePrintJobs, WriteWhatTheExportsWriteForTheSameCalls) {
  ScratchDir dir;
  const std::string picture = WritePicture(dir);
  const char *pictureFile = picture.c_str();
  const std::string wide = WritePicture(dir, 1000, 20);
  const char *wideFile = wide.c_str();
  const std::string lines = dir.File("lines.txt");
  std::ofstream(lines, std::ios::binary) << "one\ntwo\r\n\nfour";
  const struct {
    Arguments arguments;
    std::function<void(MV_HANDLE)> calls;
  } kRows[] = {
      /* 0: bytes as given, a line feed after them */
      {{"text", "Hello -x"}, [](MV_HANDLE h) { MV_Pos_PrintText(h, "Hello -x\n"); }},
      /* 1-5: each encoding switches the printer to it first */
      {{"-e", "utf-8", "text", "\xE4\xB8\xAD"},
       [](MV_HANDLE h) {
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 1);
         MV_Pos_PrintTextInUTF8(h, u"\u4E2D\n");
       }},
      {{"--encoding=GBK", "text", "\xE4\xB8\xAD\xE6\x96\x87"},
       [](MV_HANDLE h) {
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 0);
         MV_Pos_PrintTextInGBK(h, u"\u4E2D\u6587\n");
       }},
      {{"-eBIG5", "text", "\xE7\xB9\x81\xE9\xAB\x94"},
       [](MV_HANDLE h) {
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 3);
         MV_Pos_PrintTextInBIG5(h, u"\u7E41\u9AD4\n");
       }},
      {{"-e", "Shift-JIS", "text", "\xE6\x97\xA5\xE6\x9C\xAC"},
       [](MV_HANDLE h) {
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 4);
         MV_Pos_PrintTextInShiftJIS(h, u"\u65E5\u672C\n");
       }},
      {{"-e", "EUC-KR", "text", "\xED\x95\x9C"},
       [](MV_HANDLE h) {
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 5);
         MV_Pos_PrintTextInEUCKR(h, u"\uD55C\n");
       }},
      /* 6-8: pictures, with the defaults and each option */
      {{"image", picture},
       [=](MV_HANDLE h) { MV_Pos_PrintRasterImageFromFile(h, 0, 0, pictureFile, 2, 0); }},
      {{"-w", "32", "--method=threshold", "--compression=rle", "image", picture},
       [=](MV_HANDLE h) { MV_Pos_PrintRasterImageFromFile(h, 32, 0, pictureFile, 1, 1); }},
      {{"--width=0x50", "--method", "dither", "--compression", "JBIG", "image", picture},
       [=](MV_HANDLE h) { MV_Pos_PrintRasterImageFromFile(h, 80, 0, pictureFile, 0, 2); }},
      /* 9-11: barcodes: the settings only once given, Code 128 with its sets chosen */
      /* 9-11: barcodes in a quiet zone of ten narrow bars and a blank line
         each side; the settings only once given, Code 128 with its sets chosen */
      {{"barcode", "ean-13", "400638133393"},
       [](MV_HANDLE h) {
         Quiet(h, 30, [](MV_HANDLE q) { MV_Pos_PrintBarcode(q, 67, "400638133393"); });
       }},
      {{"--bar-height=80", "--bar-width=2", "--bar-text=below", "barcode", "CODE128", "AB1234"},
       [](MV_HANDLE h) {
         Quiet(h, 20, [](MV_HANDLE q) {
           MV_Pos_SetBarcodeHeight(q, 80);
           MV_Pos_SetBarcodeUnitWidth(q, 2);
           MV_Pos_SetBarcodeReadableTextPosition(q, 2);
           MV_Pos_PrintBarcode_Code128Auto(q, "AB1234");
         });
       }},
      {{"barcode", "73", "{B12"},
       [](MV_HANDLE h) { Quiet(h, 30, [](MV_HANDLE q) { MV_Pos_PrintBarcode(q, 73, "{B12"); }); }},
      /* 12-13: QR codes, four modules of quiet zone */
      {{"qr", "https://example.com"},
       [](MV_HANDLE h) {
         Quiet(h, 24,
               [](MV_HANDLE q) { MV_Pos_PrintQRCodeUseEpsonCmd(q, 6, 2, "https://example.com"); });
       }},
      {{"--qr-size=4", "--qr-level=h", "qr", "-5"},
       [](MV_HANDLE h) {
         Quiet(h, 16, [](MV_HANDLE q) { MV_Pos_PrintQRCodeUseEpsonCmd(q, 4, 4, "-5"); });
       }},
      /* 14-16: paper */
      {{"feed", "010"}, [](MV_HANDLE h) { MV_Pos_FeedLine(h, 8); }},
      {{"cut"}, [](MV_HANDLE h) { MV_Pos_FeedAndHalfCutPaper(h); }},
      {{"selftest"}, [](MV_HANDLE h) { MV_Pos_PrintSelfTestPage(h); }},
      /* 17: several jobs in order, each option holding until given again */
      {{"-e",
        "GBK",
        "text",
        "\xE4\xB8\xAD",
        "feed",
        "1",
        "text",
        "\xE6\x96\x87",
        "-e",
        "BIG5",
        "text",
        "\xE4\xB8\xAD",
        "--bar-height=50",
        "barcode",
        "ean-8",
        "1234567",
        "barcode",
        "upc-a",
        "01234567890",
        "cut"},
       [](MV_HANDLE h) {
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 0);
         MV_Pos_PrintTextInGBK(h, u"\u4E2D\n");
         MV_Pos_FeedLine(h, 1);
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 0);
         MV_Pos_PrintTextInGBK(h, u"\u6587\n");
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 3);
         MV_Pos_PrintTextInBIG5(h, u"\u4E2D\n");
         Quiet(h, 30, [](MV_HANDLE q) {
           MV_Pos_SetBarcodeHeight(q, 50);
           MV_Pos_PrintBarcode(q, 68, "1234567");
         });
         Quiet(h, 30, [](MV_HANDLE q) {
           MV_Pos_SetBarcodeHeight(q, 50);
           MV_Pos_PrintBarcode(q, 65, "01234567890");
         });
         MV_Pos_FeedAndHalfCutPaper(h);
       }},
      /* 18-26: the shop's jobs */
      {{"align", "center", "align", "RIGHT"},
       [](MV_HANDLE h) {
         MV_Pos_SetAlignment(h, 1);
         MV_Pos_SetAlignment(h, 2);
       }},
      {{"bold", "on", "bold", "off"},
       [](MV_HANDLE h) {
         MV_Pos_SetTextBold(h, 1);
         MV_Pos_SetTextBold(h, 0);
       }},
      {{"underline", "thick"}, [](MV_HANDLE h) { MV_Pos_SetTextUnderline(h, 2); }},
      {{"size", "2x3", "size", "1X1"},
       [](MV_HANDLE h) {
         MV_Pos_SetTextScale(h, 1, 2);
         MV_Pos_SetTextScale(h, 0, 0);
       }},
      /* a code page converts the text after it, until an encoding is given */
      {{"codepage", "16", "text", "caf\xC3\xA9 \xE2\x82\xAC", "-e", "UTF-8", "text", "\xC3\xA9"},
       [](MV_HANDLE h) {
         MV_Pos_SetSingleByteMode(h);
         MV_Pos_SetCharacterCodepage(h, 16);
         MV_Pos_PrintText(h, "caf\xE9 \x80\n");
         MV_Pos_SetMultiByteMode(h);
         MV_Pos_SetMultiByteEncoding(h, 1);
         MV_Pos_PrintTextInUTF8(h, u"\u00E9\n");
       }},
      {{"drawer", "drawer", "5", "drawer", "cut"},
       [](MV_HANDLE h) {
         MV_Pos_KickOutDrawer(h, 0, 50, 250);
         MV_Pos_KickOutDrawer(h, 1, 50, 250);
         MV_Pos_KickOutDrawer(h, 0, 50, 250);
         MV_Pos_FeedAndHalfCutPaper(h);
       }},
      {{"beep"}, [](MV_HANDLE h) { MV_Pos_Beep(h, 1, 200); }},
      /* the lines of a file, a carriage return before the line feed dropped */
      {{"text", "@" + lines}, [](MV_HANDLE h) { MV_Pos_PrintText(h, "one\ntwo\n\nfour\n"); }},
      /* a picture wider than the paper shrinks to it; an explicit width stays */
      {{"--paper=58", "image", wide},
       [=](MV_HANDLE h) { MV_Pos_PrintRasterImageFromFile(h, 384, 0, wideFile, 2, 0); }},
      {{"--paper", "80", "-w", "400", "--no-fit", "image", wide},
       [=](MV_HANDLE h) { MV_Pos_PrintRasterImageFromFile(h, 400, 0, wideFile, 2, 0); }},
  };
  for (size_t row = 0; row < std::size(kRows); ++row) {
    const std::string file = dir.File("row" + std::to_string(row) + ".bin");
    Arguments arguments = {"-f", file};
    arguments.insert(arguments.end(), kRows[row].arguments.begin(), kRows[row].arguments.end());
    const auto outcome = RunPrint(arguments);
    EXPECT_EQ(outcome.status, 0) << "row " << row << ": " << outcome.err;
    EXPECT_EQ(outcome.err, "") << "row " << row;
    const Bytes expected = Expected(kRows[row].calls);
    ASSERT_FALSE(expected.empty()) << "row " << row;
    EXPECT_EQ(ReadFileBytes(file), expected) << "row " << row;
  }
}

// text - prints standard input line by line, converted like any text.
TEST(MorvanePrintJobs, TextFromStandardInput) {
  ScratchDir dir;
  const std::string input = dir.File("in.txt");
  std::ofstream(input, std::ios::binary) << "caf\xC3\xA9\r\nline 2\n";
  const std::string file = dir.File("out.bin");
  const auto outcome =
      PrintProcess({"-f", file, "--no-reset", "codepage", "19", "text", "-"}, input).Wait();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  MV_HANDLE memory = MV_Port_OpenMemoryBuffer(1 << 10);
  MV_Pos_SetSingleByteMode(memory);
  MV_Pos_SetCharacterCodepage(memory, 19);
  MV_Pos_PrintText(memory, "caf\x82\nline 2\n");
  const unsigned char *data = MV_Port_GetMemoryBufferDataPointer(memory);
  const Bytes expected(data, data + MV_Port_GetMemoryBufferDataLength(memory));
  MV_Port_Close(memory);
  EXPECT_EQ(ReadFileBytes(file), expected);
}

// A network printer gets the same bytes, and the connection ends with the
// jobs; --no-confirm leaves out the round trip, and --no-reset the reset.
TEST(MorvanePrintJobs, SendsToATcpPrinter) {
  TcpListener printer;
  PrintProcess process({"--tcp", "127.0.0.1:" + std::to_string(printer.Port()), "--no-confirm",
                        "text", "Hi", "qr", "x", "cut"});
  const int peer = printer.Accept();
  ASSERT_GE(peer, 0);
  const Bytes expected = Expected([](MV_HANDLE h) {
    MV_Pos_PrintText(h, "Hi\n");
    Quiet(h, 24, [](MV_HANDLE q) { MV_Pos_PrintQRCodeUseEpsonCmd(q, 6, 2, "x"); });
    MV_Pos_FeedAndHalfCutPaper(h);
  });
  // One byte more than expected: the read ends only as the connection does.
  EXPECT_EQ(ReadUpTo(peer, expected.size() + 1, 5000), expected);
  close(peer);
  const auto outcome = process.Wait();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// ---- Failures: exit status 1, the port and the cause named ----

TEST(MorvanePrintFailures, APortThatDoesNotOpen) {
  uint16_t closedPort = 0;
  {
    TcpListener gone;
    closedPort = gone.Port();
  }
  ScratchDir dir;
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort);
  const struct {
    Arguments arguments;
    std::string message;
  } kRows[] = {
      {{"-t", closed, "cut"},
       "morvane-print: cannot open tcp " + closed + ": connection refused\n"},
      {{"-s", dir.File("tty"), "cut"},
       "morvane-print: cannot open serial port " + dir.File("tty") +
           ": no such file or directory\n"},
      {{"-f", dir.File("no/folder.bin"), "cut"},
       "morvane-print: cannot open file " + dir.File("no/folder.bin") +
           ": no such file or directory\n"},
      {{"-f", dir.File(""), "cut"},
       "morvane-print: cannot open file " + dir.File("") + ": is a directory\n"},
  };
  for (const auto &row : kRows) {
    const auto outcome = RunPrint(row.arguments);
    EXPECT_EQ(outcome.status, 1) << row.message;
    EXPECT_EQ(outcome.err, row.message);
  }
}

// The printer hangs up while morvane-print waits for its status: that job
// fails, and the jobs after it are not run.
TEST(MorvanePrintFailures, APeerThatClosesFailsTheJobAndStopsTheRest) {
  TcpListener printer;
  const std::string where = "127.0.0.1:" + std::to_string(printer.Port());
  PrintProcess process({"-t", where, "text", "A", "status", "text", "B"});
  const int peer = printer.Accept();
  ASSERT_GE(peer, 0);
  const Bytes before = Expected([](MV_HANDLE h) { MV_Pos_PrintText(h, "A\n"); });
  // The text, then the real-time status query 10 04 n for n = 1 to 4.
  const Bytes query = {0x10, 0x04, 1, 0x10, 0x04, 2, 0x10, 0x04, 3, 0x10, 0x04, 4};
  Bytes seen = ReadUpTo(peer, before.size() + query.size(), 5000);
  Bytes wanted = before;
  wanted.insert(wanted.end(), query.begin(), query.end());
  EXPECT_EQ(seen, wanted);
  morvane::loopback::CloseWithReset(peer);
  const auto outcome = process.Wait();
  EXPECT_EQ(outcome.status, 1);
  // Whether the SDK has closed the port yet when the query gives up is its
  // own threads' affair; either way the message is no time-out.
  const std::string failed = "morvane-print: status on tcp " + where + " failed: the port ";
  EXPECT_TRUE(outcome.err == failed + "closed\n" ||
              outcome.err == failed + "failed before the printer answered\n")
      << outcome.err;
  EXPECT_EQ(outcome.out, "");
}

// ---- Status, from the simulated printer ----

enum class Port { kTcp, kSerial, kUsb };

class MorvanePrintStatus : public ::testing::TestWithParam<Port> {
 protected:
  // The simulator playing a receipt printer on TCP and a pseudo-terminal,
  // which a fake USB printer node leads to as well.
  void Start(const mvsim::PrinterBehaviour &behaviour) {
    host_ = std::make_unique<SimHost>(SimHost::PrinterConfig(behaviour));
    ASSERT_TRUE(host_->Started()) << host_->Error();
    sim_ = &host_->sim();
  }
  void TearDown() override { host_.reset(); }

  // The port options for this run.
  Arguments PortArguments() {
    switch (GetParam()) {
      case Port::kTcp: return {"-t", "127.0.0.1:" + std::to_string(sim_->tcp_port())};
      case Port::kSerial: return {"-s", sim_->pty_path(), "-b", "115200"};
      case Port::kUsb:
        // The tree's variables reach morvane-print through the environment;
        // the tree before it takes them away as it goes.
        tree_.reset();
        tree_ = std::make_unique<FakeDeviceTree>();
        tree_->AddUsbPrinter(FakeDeviceTree::UsbPrinter());
        tree_->LinkNode("usb/lp0", sim_->pty_path());
        return {"-u", "VID:0x0483,PID:0x5720"};
    }
    return {};
  }

  PrintProcess::Outcome RunWith(const Arguments &jobs) {
    Arguments arguments = PortArguments();
    arguments.insert(arguments.end(), jobs.begin(), jobs.end());
    return RunPrint(arguments);
  }

  std::unique_ptr<SimHost> host_;
  mvsim::Simulator *sim_ = nullptr;  // the host's
  std::unique_ptr<FakeDeviceTree> tree_;
};

INSTANTIATE_TEST_SUITE_P(Ports, MorvanePrintStatus,
                         ::testing::Values(Port::kTcp, Port::kSerial, Port::kUsb),
                         [](const ::testing::TestParamInfo<Port> &info) {
                           return std::string(info.param == Port::kTcp      ? "tcp"
                                              : info.param == Port::kSerial ? "serial"
                                                                            : "usb");
                         });

TEST_P(MorvanePrintStatus, ShowsTheRealTimeStatusAndTheReportedState) {
  // A printer that answers but cannot print exits 3 and says why.
  const struct {
    bool paperOut;
    const char *realTime;
    const char *state;
    int status;
    std::string err;
  } kRows[] = {
      {false, "real-time status: 12 12 12 12: online\n", "printer status: error 0x0, info 0x0, ", 0,
       ""},
      {true,
       "real-time status: 1A 32 12 72: offline, printing stopped at the paper end, paper end\n",
       "printer status: error 0x1, info 0x0, ", 3,
       ": the printer is not ready: offline, printing stopped at the paper end, paper end\n"},
  };
  for (const auto &row : kRows) {
    mvsim::PrinterBehaviour behaviour;
    behaviour.paper_out = row.paperOut;
    Start(behaviour);
    const auto outcome = RunWith({"text", "x", "status", "cut"});
    EXPECT_EQ(outcome.status, row.status) << outcome.err;
    if (row.err.empty()) {
      EXPECT_EQ(outcome.err, "");
    } else {
      EXPECT_EQ(outcome.err.rfind("morvane-print: status on ", 0), 0u) << outcome.err;
      EXPECT_NE(outcome.err.find(row.err), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(outcome.out.rfind(row.realTime, 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find(row.state), std::string::npos) << outcome.out;
    // The printer counted the text and the query before it reported.
    EXPECT_NE(outcome.out.find("bytes received: "), std::string::npos) << outcome.out;
    sim_->stop();
  }
}

TEST_P(MorvanePrintStatus, ASilentPrinterFailsTheStatusJob) {
  mvsim::PrinterBehaviour behaviour;
  behaviour.silent = true;
  Start(behaviour);
  const auto outcome = RunWith({"--timeout=300", "status", "cut"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find(" failed: no answer to the real-time status query within 300 ms\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.out, "");
}

// Every job ends with a round trip: a printer that cannot print or does not
// answer fails it, with the reason; --no-confirm leaves it out. Repeated so
// that a race between the last write and the answer would show.
TEST_P(MorvanePrintStatus, AJobIsConfirmedByTheRealTimeStatus) {
  const struct {
    bool paperOut;
    bool silent;
    Arguments jobs;
    int status;
    std::string err;
  } kRows[] = {
      {false, false, {"text", "x", "cut"}, 0, ""},
      {true,
       false,
       {"text", "x", "cut"},
       1,
       " failed: the printer is not ready: offline, printing stopped at the paper end, paper "
       "end\n"},
      {true, false, {"--no-confirm", "text", "x", "cut"}, 0, ""},
      {false,
       true,
       {"--timeout=300", "text", "x"},
       1,
       " failed: no answer to the real-time status query within 300 ms\n"},
  };
  for (size_t row = 0; row < std::size(kRows); ++row) {
    mvsim::PrinterBehaviour behaviour;
    behaviour.paper_out = kRows[row].paperOut;
    behaviour.silent = kRows[row].silent;
    Start(behaviour);
    for (int run = 0; run < 3; ++run) {
      const auto outcome = RunWith(kRows[row].jobs);
      EXPECT_EQ(outcome.status, kRows[row].status) << "row " << row << ": " << outcome.err;
      if (kRows[row].err.empty()) {
        EXPECT_EQ(outcome.err, "") << "row " << row;
      } else {
        EXPECT_EQ(outcome.err.rfind("morvane-print: confirming the jobs on ", 0), 0u)
            << "row " << row << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(kRows[row].err), std::string::npos)
            << "row " << row << ": " << outcome.err;
      }
    }
    sim_->stop();
  }
}

// A printer that hangs up part way through a picture, or takes nothing at
// all: never exit 0, whichever of the write, the query and the end of the
// connection comes first.
TEST(MorvanePrintFailures, AJobThePrinterDidNotTakeFails) {
  ScratchDir dir;
  const std::string picture = WritePicture(dir, 576, 2000);
  const std::string big = dir.File("big.txt");
  {
    std::ofstream out(big, std::ios::binary);
    // More than the loopback connection's buffers hold, in long lines.
    for (int i = 0; i < 200; ++i) out << std::string(60000, 'x') << "\n";
  }
  // The SDK waits a few seconds for a peer that never reads to end the
  // connection as it closes, so that row runs once. After a hang-up the
  // port may close, a write may fail or (the SDK not seeing the reset in
  // time) time out: each is a failure with its reason, never exit 0.
  const struct {
    const char *what;
    Arguments jobs;
    size_t readFirst;  // bytes read before hanging up; 0: never read
    std::string err;
    int runs;
  } kRows[] = {
      {"hangs up", {"--timeout=1000", "image", picture}, 4096, " failed: ", 5},
      {"hangs up", {"--timeout=1000", "text", "A", "image", picture, "cut"}, 100, " failed: ", 5},
      {"never reads",
       {"--timeout=500", "text", "@" + big},
       0,
       "morvane-print: text on tcp 127.0.0.1:",
       1},
  };
  for (const auto &row : kRows) {
    for (int run = 0; run < row.runs; ++run) {
      TcpListener printer;
      Arguments arguments = {"-t", "127.0.0.1:" + std::to_string(printer.Port())};
      arguments.insert(arguments.end(), row.jobs.begin(), row.jobs.end());
      PrintProcess process(arguments);
      const int peer = printer.Accept();
      ASSERT_GE(peer, 0);
      if (row.readFirst > 0) {
        EXPECT_EQ(ReadUpTo(peer, row.readFirst, 5000).size(), row.readFirst) << row.what;
        morvane::loopback::CloseWithReset(peer);
      }
      const auto outcome = process.Wait();
      if (row.readFirst == 0) close(peer);
      EXPECT_EQ(outcome.status, 1) << row.what << " run " << run << ": " << outcome.err;
      EXPECT_NE(outcome.err.find(row.err), std::string::npos) << row.what << ": " << outcome.err;
      if (row.readFirst == 0) {
        EXPECT_NE(outcome.err.find(" failed: a write timed out after 500 ms"), std::string::npos)
            << outcome.err;
      }
    }
  }
}

}  // namespace
