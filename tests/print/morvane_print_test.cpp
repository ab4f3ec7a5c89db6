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
  explicit PrintProcess(const Arguments &arguments) {
    std::vector<std::string> args = {MORVANE_PRINT};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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

// What the exports write for calls, through a memory port.
Bytes Expected(const std::function<void(MV_HANDLE)> &calls) {
  MV_HANDLE memory = MV_Port_OpenMemoryBuffer(1 << 20);
  EXPECT_NE(memory, nullptr);
  calls(memory);
  const unsigned char *data = MV_Port_GetMemoryBufferDataPointer(memory);
  const Bytes bytes(data, data + MV_Port_GetMemoryBufferDataLength(memory));
  MV_Port_Close(memory);
  return bytes;
}

// A 40 x 30 grey ramp as a binary PGM, which the SDK's picture reader takes.
std::string WritePicture(const ScratchDir &dir) {
  const std::string path = dir.File("ramp.pgm");
  std::ofstream out(path, std::ios::binary);
  out << "P5\n40 30\n255\n";
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) out.put(static_cast<char>((x * 6 + y * 2) & 0xFF));
  }
  return path;
}

// ---- Bad command lines ----

TEST(MorvanePrintCommandLine, BadOnesExitWithStatusTwoAndNameTheProblem) {
  ScratchDir dir;
  const std::string file = dir.File("bytes.bin");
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
  for (const char *job : {"text TEXT", "image FILE", "barcode SYMBOLOGY DATA", "qr DATA",
                          "feed LINES", "cut", "selftest", "status"})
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
      {{"barcode", "ean-13", "400638133393"},
       [](MV_HANDLE h) { MV_Pos_PrintBarcode(h, 67, "400638133393"); }},
      {{"--bar-height=80", "--bar-width=3", "--bar-text=below", "barcode", "CODE128", "AB1234"},
       [](MV_HANDLE h) {
         MV_Pos_SetBarcodeHeight(h, 80);
         MV_Pos_SetBarcodeUnitWidth(h, 3);
         MV_Pos_SetBarcodeReadableTextPosition(h, 2);
         MV_Pos_PrintBarcode_Code128Auto(h, "AB1234");
       }},
      {{"barcode", "73", "{B12"}, [](MV_HANDLE h) { MV_Pos_PrintBarcode(h, 73, "{B12"); }},
      /* 12-13: QR codes */
      {{"qr", "https://example.com"},
       [](MV_HANDLE h) { MV_Pos_PrintQRCodeUseEpsonCmd(h, 6, 2, "https://example.com"); }},
      {{"--qr-size=4", "--qr-level=h", "qr", "-5"},
       [](MV_HANDLE h) { MV_Pos_PrintQRCodeUseEpsonCmd(h, 4, 4, "-5"); }},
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
         MV_Pos_SetBarcodeHeight(h, 50);
         MV_Pos_PrintBarcode(h, 68, "1234567");
         MV_Pos_SetBarcodeHeight(h, 50);
         MV_Pos_PrintBarcode(h, 65, "01234567890");
         MV_Pos_FeedAndHalfCutPaper(h);
       }},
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

// A network printer gets the same bytes, and the connection ends with the
// jobs.
TEST(MorvanePrintJobs, SendsToATcpPrinter) {
  TcpListener printer;
  PrintProcess process(
      {"--tcp", "127.0.0.1:" + std::to_string(printer.Port()), "text", "Hi", "qr", "x", "cut"});
  const int peer = printer.Accept();
  ASSERT_GE(peer, 0);
  const Bytes expected = Expected([](MV_HANDLE h) {
    MV_Pos_PrintText(h, "Hi\n");
    MV_Pos_PrintQRCodeUseEpsonCmd(h, 6, 2, "x");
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
      {{"-t", closed, "cut"}, "morvane-print: cannot open tcp " + closed + "\n"},
      {{"-s", dir.File("tty"), "cut"},
       "morvane-print: cannot open serial port " + dir.File("tty") + "\n"},
      {{"-f", dir.File("no/folder.bin"), "cut"},
       "morvane-print: cannot open file " + dir.File("no/folder.bin") + "\n"},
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
  const struct {
    bool paperOut;
    const char *realTime;
    const char *state;
  } kRows[] = {
      {false, "real-time status: 12 12 12 12: online\n", "printer status: error 0x0, info 0x0, "},
      {true,
       "real-time status: 1A 32 12 72: offline, printing stopped at the paper end, paper end\n",
       "printer status: error 0x1, info 0x0, "},
  };
  for (const auto &row : kRows) {
    mvsim::PrinterBehaviour behaviour;
    behaviour.paper_out = row.paperOut;
    Start(behaviour);
    const auto outcome = RunWith({"text", "x", "status"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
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

}  // namespace
