// Every failure tells why: the reason each family of exports records for a
// refusal, through the real exports and real peers (memory and file ports,
// loopback sockets), the per-thread rules of MV_Library_GetLastError, and
// the export frame under an address-space limit: no exception crosses the C
// interface, every allocating export gives its failure value and the
// process lives.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "morvane.h"
#include "support/loopback.h"
#include "support/scratch_dir.h"
#include "support/wait.h"

using morvane::testing_support::Eventually;
using morvane::testing_support::ScratchDir;

namespace {

// Takes the calling thread's current reason as an owned string, so each comparison works on its
// own copy.
std::string LastError() { return MV_Library_GetLastError(); }

// A handle of the memory port, closed at the end.
class MemoryPort {
 public:
  // The default capacity is 65536 bytes; the handle is null if opening failed, which callers check
  // before use.
  explicit MemoryPort(int capacity = 1 << 16) : h_(MV_Port_OpenMemoryBuffer(capacity)) {}
  ~MemoryPort() { MV_Port_Close(h_); }
  MV_HANDLE get() const { return h_; }

 private:
  MV_HANDLE h_;
};

// A loopback UDP port nobody listens on after the peer closes: requests
// sent there get no reply.
uint16_t SilentUdpPort() {
  // Returns the number of a port that was bound and then given up when the peer went out of scope.
  morvane::loopback::UdpPeer peer;
  return peer.Port();
}

// One refusal to provoke: family only labels the trace, call must begin the reason, and every word
// must occur somewhere in it.
struct ReasonRow {
  const char *family;
  const char *call;
  // Runs the call; true when it gave its failure value.
  std::function<bool()> fails;
  std::vector<const char *> words;  // each must appear in the reason
};

void CheckRows(const std::vector<ReasonRow> &rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReasonRow &row = rows[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.family << " " << row.call);
    // A call that did not fail stops the remaining rows, since the reason read next would belong
    // to an earlier row.
    ASSERT_TRUE(row.fails()) << "the call did not fail";
    const std::string reason = LastError();
    // rfind with start position 0 can only match at 0, so this is a prefix test.
    EXPECT_EQ(reason.rfind(row.call, 0), 0u) << "reason does not start with the export: " << reason;
    for (const char *word : row.words)
      EXPECT_NE(reason.find(word), std::string::npos) << "'" << word << "' not in: " << reason;
  }
}

// Reasons from the port, POS, label, page and black-mark exports, each row run right after the
// previous one on the same handles.
TEST(LastError, PortPosLabelPageAndBlackMarkTellWhy) {
  ScratchDir dir;
  MemoryPort port;
  MemoryPort tiny(4);
  MV_HANDLE h = port.get();
  ASSERT_NE(h, nullptr);
  // A handle that was real and then closed, for the rows expecting "not an open SDK handle".
  MV_HANDLE closed = MV_Port_OpenMemoryBuffer(16);
  MV_Port_Close(closed);
  // The listener is gone once the lambda returns, so the TCP row connects to a port with nobody
  // listening and its reason names the 500 ms timeout.
  const uint16_t refusedPort = [] {
    morvane::loopback::TcpListener listener;
    return listener.Port();
  }();
  unsigned char byte = 0;
  const unsigned char fivePixels[5] = {0};
  const std::string longData(300, '1');
  const MV_WCHAR smiley[] = {0xD83D, 0xDE00, 0};  // U+1F600, no GBK form

  // The tiny port of capacity 4 is what makes the 10-byte PrintText and the black-mark write fail
  // with a write reason.
  CheckRows({
      {"Port", "MV_Port_OpenFile",
       [&] { return MV_Port_OpenFile("/nonexistent-folder/out.prn") == nullptr; },
       {"cannot open file", "/nonexistent-folder/out.prn"}},
      {"Port", "MV_Port_OpenMemoryBuffer", [] { return MV_Port_OpenMemoryBuffer(0) == nullptr; },
       {"capacity 0"}},
      {"Port", "MV_Port_OpenTcp",
       [&] { return MV_Port_OpenTcp(nullptr, "127.0.0.1", refusedPort, 500, 0) == nullptr; },
       {"TCP connection to", "127.0.0.1:", "within 500 ms"}},
      {"Port", "MV_Port_Write", [&] { return MV_Port_Write(closed, &byte, 1, 10) == -1; },
       {"not an open SDK handle"}},
      {"Port", "MV_Port_Read", [&] { return MV_Port_Read(h, nullptr, 5, 0) == -1; },
       {"5 bytes", "NULL"}},
      {"Port", "MV_Port_SetComBaudrate", [&] { return MV_Port_SetComBaudrate(h, 9600) == 0; },
       {"not a serial port"}},
      {"Port", "MV_Port_AddOnPortOpenedEvent",
       [] { return MV_Port_AddOnPortOpenedEvent(nullptr, nullptr) == 0; }, {"callback is NULL"}},
      {"Pos", "MV_Pos_PrintBarcode", [&] { return MV_Pos_PrintBarcode(h, 73, nullptr) == 0; },
       {"NULL"}},
      {"Pos", "MV_Pos_PrintBarcode",
       [&] { return MV_Pos_PrintBarcode(h, 73, longData.c_str()) == 0; },
       {"300 bytes", "at most 255"}},
      {"Pos", "MV_Pos_PrintRasterImageFromPixels",
       [&] { return MV_Pos_PrintRasterImageFromPixels(h, fivePixels, 5, 20001, 1, 0, 1, 0, 0) == 0; },
       {"20001 dots wide", "20000"}},
      {"Pos", "MV_Pos_PrintRasterImageFromPixels",
       [&] { return MV_Pos_PrintRasterImageFromPixels(h, fivePixels, 5, 8, 1, 1, 1, 0, 7) == 0; },
       {"compression 7"}},
      {"Pos", "MV_Pos_PrintRasterImageFromPixels",
       [&] { return MV_Pos_PrintRasterImageFromPixels(h, fivePixels, 5, 8, 1, 1, 1, 9, 0) == 0; },
       {"binarisation method 9"}},
      {"Pos", "MV_Pos_PrintRasterImageFromFile",
       [&] {
         return MV_Pos_PrintRasterImageFromFile(h, 0, 0, dir.File("none.png").c_str(), 0, 0) == 0;
       },
       {"none.png", "No such file"}},
      {"Pos", "MV_Pos_PrintText", [&] { return MV_Pos_PrintText(tiny.get(), "0123456789") == 0; },
       {"write:", "10 bytes"}},
      {"Pos", "MV_Pos_PrintHorizontalLineSpecifyThickness",
       [&] { return MV_Pos_PrintHorizontalLineSpecifyThickness(h, 0, 10, 0) == 0; },
       {"thickness 0"}},
      {"Pos", "MV_Pos_ResetPrinter", [&] { return MV_Pos_ResetPrinter(closed) == 0; },
       {"not an open SDK handle"}},
      {"Label", "MV_Label_DrawImageFromPixels",
       [&] { return MV_Label_DrawImageFromPixels(h, 0, 0, fivePixels, 5, 8, 1, 1, 1, 0, 1) == 0; },
       {"compression 1", "label mode"}},
      {"Label", "MV_Label_DrawTextInGBK",
       [&] { return MV_Label_DrawTextInGBK(h, 0, 0, 0, 0, smiley) == 0; }, {"GBK", "character 1"}},
      {"Label", "MV_Label_DrawTextInBytes",
       [&] { return MV_Label_DrawTextInBytes(h, 0, 0, 0, 0, fivePixels, -3) == 0; },
       {"-3", "negative"}},
      {"Page", "MV_Page_DrawBarcode", [&] { return MV_Page_DrawBarcode(h, 0, 0, 73, nullptr) == 0; },
       {"NULL"}},
      {"Page", "MV_Page_SelectPageModeEx",
       [&] { return MV_Page_SelectPageModeEx(closed, 1, 1, 0, 0, 100, 100) == 0; },
       {"not an open SDK handle"}},
      {"BlackMark", "MV_BlackMark_SetBlackMarkPaperCutPosition",
       [&] { return MV_BlackMark_SetBlackMarkPaperCutPosition(tiny.get(), -5) == 0; }, {"write:"}},
  });
}

// A write that fails only after the peer resets the connection must still record a reason
// beginning with the export's name.
TEST(LastError, TcpWriteAfterThePeerLeftTellsWhy) {
  morvane::loopback::TcpListener listener;
  MV_HANDLE h = MV_Port_OpenTcp(nullptr, "127.0.0.1", listener.Port(), 2000, 0);
  ASSERT_NE(h, nullptr) << LastError();
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  // The reset happens on the peer's side; the port learns of it only when its own I/O sees it.
  morvane::loopback::CloseWithReset(peer);
  // Eventually repeats the print until one attempt fails, so the test does not depend on when the
  // reset is noticed.
  const std::string text(9000, 'x');
  // The reset reaches the port's receive thread a moment later.
  EXPECT_TRUE(Eventually([&] { return MV_Pos_PrintText(h, text.c_str()) == 0; }));
  EXPECT_NE(LastError().find("MV_Pos_PrintText: write:"), std::string::npos) << LastError();
  MV_Port_Close(h);
}

// Reasons from the printer, image, barcode, QR code, UDP broadcast, Airkiss, update protocol and
// CRC exports.
TEST(LastError, PrinterImageBarcodeQrcodeNetworkProtoAndCrcTellWhy) {
  ScratchDir dir;
  MemoryPort port;
  MV_HANDLE h = port.get();
  const unsigned char garbage[30] = {1, 2, 3};
  const unsigned char pixels[8] = {0};
  unsigned char out[4];
  unsigned int rgba[4];
  int width = 0, height = 0;
  double a = 0, b = 0;
  const std::string longName(200, 'n');
  const std::string tooLong(3000, 'n');  // past version 40's room
  // Taken before the rows, so ConfirmConfiguration waits the full 100 ms for a reply that cannot
  // come.
  const uint16_t silent = SilentUdpPort();
  morvane::loopback::UdpPeer device;  // takes update packets and never answers
  MV_HANDLE proto = MV_Proto_OpenUdp("127.0.0.1", 0, "127.0.0.1", device.Port());
  ASSERT_NE(proto, nullptr) << LastError();
  unsigned int received = 0;
  unsigned char reply[16];

  // The Proto rows use the handle opened on the silent device, so CommunicationTest uses up both
  // of its 50 ms attempts.
  CheckRows({
      {"Printer", "MV_Printer_AddOnPrinterStatusEvent",
       [] { return MV_Printer_AddOnPrinterStatusEvent(nullptr, nullptr) == 0; },
       {"callback is NULL"}},
      {"Printer", "MV_Printer_GetPrinterLabelPositionAdjustmentInfo",
       [&] { return MV_Printer_GetPrinterLabelPositionAdjustmentInfo(h, &a, &b, nullptr) == 0; },
       {"resolution"}},
      {"Image", "MV_Image_DecodeImageSizeFromJBIGData",
       [&] { return MV_Image_DecodeImageSizeFromJBIGData(garbage, 10, &width, &height) == 0; },
       {"JBIG data: 10 bytes"}},
      {"Image", "MV_Image_GetCompressToJBIGDataBytes",
       [&] {
         return MV_Image_GetCompressToJBIGDataBytes(pixels, 8, 8, 8, 1, 1, 0, out, 1) == 0;
       },
       {"capacity 1"}},
      {"Image", "MV_Image_GetCompressToJBIGDataLength",
       [&] { return MV_Image_GetCompressToJBIGDataLength(pixels, 8, 8, 8, 1, 12, 0) == 0; },
       {"layout 12"}},
      {"Barcode", "MV_Barcode_GetBarcodeWidth",
       [] { return MV_Barcode_GetBarcodeWidth(2, 2, "12345678901A") == 0; },
       {"'A' is not a digit for EAN-13"}},
      {"Barcode", "MV_Barcode_GetBarcodeWidth",
       [] { return MV_Barcode_GetBarcodeWidth(2, 2, "123") == 0; },
       {"3 digits, 12 to 13 expected", "EAN-13"}},
      {"Barcode", "MV_Barcode_GetBarcodeWidth",
       [] { return MV_Barcode_GetBarcodeWidth(20, 2, "123") == 0; }, {"type 20"}},
      {"Barcode", "MV_Barcode_GetBarcodeRGBAData",
       [&] {
         return MV_Barcode_GetBarcodeRGBAData(8, 1, 1, 0, 1, "ABC", rgba, 16, nullptr, nullptr) ==
                0;
       },
       {"capacity 16"}},
      {"Qrcode", "MV_Qrcode_GetQrcodeWidth",
       [] { return MV_Qrcode_GetQrcodeWidth("hello", 41, 0) == 0; }, {"version 41"}},
      {"Qrcode", "MV_Qrcode_GetQrcodeWidth",
       [&] { return MV_Qrcode_GetQrcodeWidth(tooLong.c_str(), 1, 0) == 0; },
       {"3000 bytes", "version 1"}},
      {"Qrcode", "MV_Qrcode_GetQrcodeRGBAData",
       [&] { return MV_Qrcode_GetQrcodeRGBAData("hi", 1, 0, 0, 1, nullptr, 0, nullptr, nullptr) == 0; },
       {"NULL"}},
      {"UDPBroadcast", "MV_UDPBroadcast_ConfigIP",
       [] {
         return MV_UDPBroadcast_ConfigIP("127.0.0.1", 0, "127.0.0.1", 9, "zz", 0, "10.0.0.2",
                                         "255.255.255.0", "10.0.0.1", 50, 100) == 0;
       },
       {"MAC address \"zz\""}},
      {"UDPBroadcast", "MV_UDPBroadcast_ConfigName",
       [] {
         return MV_UDPBroadcast_ConfigName("127.0.0.1", 0, "127.0.0.1", 9, "00-11-22-33-44-55",
                                           nullptr, 50, 100) == 0;
       },
       {"name is NULL"}},
      {"UDPBroadcast", "MV_UDPBroadcast_ConfirmConfiguration",
       [&] {
         return MV_UDPBroadcast_ConfirmConfiguration("127.0.0.1", 0, "127.0.0.1", silent,
                                                     "00-11-22-33-44-55", 20, 100) == 0;
       },
       {"no reply", "100 ms"}},
      {"Airkiss", "MV_Airkiss_ConfigWireless",
       [] { return MV_Airkiss_ConfigWireless(nullptr, "secret", 100) == 0; }, {"SSID is NULL"}},
      {"Proto", "MV_Proto_CommunicationTest",
       [&] {
         return MV_Proto_CommunicationTest(proto, 0xFF, 100, 50, sizeof reply, reply, &received,
                                           2) == 0;
       },
       {"0x0020", "2 attempts of 50 ms"}},
      {"Proto", "MV_Proto_SetBluetoothNameAndPassword",
       [&] {
         return MV_Proto_SetBluetoothNameAndPassword(proto, longName.c_str(), longName.c_str()) ==
                0;
       },
       {"200 and 200 bytes", "256"}},
      {"Proto", "MV_Proto_UpdateProgramFromFile",
       [&] {
         return MV_Proto_UpdateProgramFromFile(proto, dir.File("app.bin").c_str(), nullptr,
                                               nullptr, nullptr) == 0;
       },
       {"app.bin", "No such file"}},
      {"Proto", "MV_Proto_ReadFlash",
       [&] { return MV_Proto_ReadFlash(proto, 0, nullptr, 64, nullptr, nullptr, nullptr) == 0; },
       {"64 bytes", "NULL"}},
      {"Proto", "MV_Proto_QueryBatteryLevel",
       [&] { return MV_Proto_QueryBatteryLevel(nullptr, 10) == -1; }, {"not an open SDK handle"}},
      {"CRC", "MV_CRC_Encrypt",
       [&] {
         // CRC_Encrypt has no failure value of its own; the row relies only on the reason text.
         int key = 0;
         MV_CRC_Encrypt(nullptr, 4, out, &key);
         return true;  // the key is the result; the refusal shows in the reason
       },
       {"source is NULL"}},
  });
  MV_Port_Close(proto);
}

// A reason stays until the same thread fails again, and each thread keeps its own.
TEST(LastError, KeptUntilTheNextFailureAndPerThread) {
  MemoryPort port;
  // Type 3 reports its digits as EAN-8, so this reason differs from every one set earlier in the
  // process.
  ASSERT_EQ(MV_Barcode_GetBarcodeWidth(3, 2, "1234567X"), 0);
  const std::string reason = LastError();
  EXPECT_NE(reason.find("'X' is not a digit for EAN-8"), std::string::npos) << reason;
  // A successful call leaves the reason as it was.
  EXPECT_EQ(MV_Pos_ResetPrinter(port.get()), 1);
  // Seven digits are a valid EAN-8 input, so a positive width comes back and the reason is left
  // untouched.
  EXPECT_GT(MV_Barcode_GetBarcodeWidth(3, 2, "1234567"), 0);
  // Nor does one whose host-side measure fell back: the data is the
  // printer's to judge.
  EXPECT_EQ(MV_Page_DrawBarcode(port.get(), 0, 0, 2, "ABC"), 1);
  EXPECT_EQ(LastError(), reason);
  // Another thread has its own.
  std::string other = "unset";
  // The new thread reads its reason before failing, and its failure on a null handle must not
  // reach the main thread's reason.
  std::thread([&] {
    other = LastError();
    MV_Pos_ResetPrinter(nullptr);
  }).join();
  // A thread that has never failed sees an empty string, not the main thread's text.
  EXPECT_EQ(other, "");
  EXPECT_EQ(LastError(), reason);
  // The text is a non-NULL C string whatever happened.
  EXPECT_NE(MV_Library_GetLastError(), nullptr);
}

// ---- Under an address-space limit ---------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORVANE_SANITIZED 1
#endif
#endif

// The child's helpers exist only where the test runs.
#ifndef MORVANE_SANITIZED
struct MemoryRow {
  // call is also the prefix the child expects at the start of the reason.
  const char *call;
  std::function<bool()> fails;  // true when the export gave its failure value
};

// Takes every byte malloc can still find, so that the next allocation of
// any size fails. The blocks chain through their own first bytes; the head
// is kept where the compiler cannot drop the allocations. The count of
// bytes taken.
void *volatile gHeapChain = nullptr;

// Allocates blocks of one size until malloc returns null, pushing each onto gHeapChain so that
// none is freed; the link needs size of at least a pointer, and the smallest size used is 16.
size_t Take(size_t size) {
  size_t taken = 0;
  while (void *block = std::malloc(size)) {
    *static_cast<void **>(block) = gHeapChain;
    gHeapChain = block;
    taken += size;
  }
  return taken;
}

size_t ExhaustHeap() {
  size_t taken = 0;
  // Large sizes first, halving from 16 MiB down to 8192; the next loop goes from 4096 to 16 in
  // steps of 8, which is 511 sizes.
  for (size_t size = size_t{1} << 24; size > 4096; size /= 2) taken += Take(size);
  // Small freed blocks wait in per-size caches that serve only their own
  // size: every small size class is taken one by one.
  for (size_t size = 4096; size >= 16; size -= 8) taken += Take(size);
  return taken;
}

// The stack grows into the address space too: touch a good deal of it
// before the limit so that the calls below need no new stack pages.
__attribute__((noinline)) void TouchStack() {
  // A 1 MiB frame written once every 4096 bytes so each of its pages is touched; volatile keeps
  // the writes.
  volatile char pad[1 << 20];
  for (size_t i = 0; i < sizeof pad; i += 4096) pad[i] = 1;
}

// The first field of /proc/self/statm is the total program size in pages; multiplied by the page
// size it gives bytes, or 0 when unreadable.
size_t AddressSpaceInUse() {
  long pages = 0;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
  std::fclose(f);
  return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Runs the rows in a child whose address space is full; the child writes
// one line per row that did not fail cleanly, then "done", and exits 0.
std::string RunStarved(const std::vector<MemoryRow> &rows) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t child = fork();
  // Only the child runs the rows; a starved library cannot disturb the test process.
  if (child == 0) {
    close(fds[0]);
    // Before the limit, so the stack pages the rows need are already mapped.
    TouchStack();
    rlimit limit{};
    // Leaves 64 MiB beyond what is already mapped; with 300 MiB in use the limit is 364 MiB.
    limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + (size_t{64} << 20);
    // Exit statuses 3 and 4 set apart a refused limit and a failed pipe write in the parent's
    // report.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    char line[600];
    const size_t taken = ExhaustHeap();
    // Less than 32 MiB taken means the heap was not filled up to the limit; the extra line makes
    // the report differ from "done\n".
    if (taken < (size_t{32} << 20)) {
      const int n = std::snprintf(line, sizeof line, "only %zu bytes were left to take\n", taken);
      if (write(fds[1], line, static_cast<size_t>(n)) < 0) _exit(4);
    }
    for (const MemoryRow &row : rows) {
      // Takes again whatever the previous row freed, so every row starts with no memory to spare.
      ExhaustHeap();  // what the row before gave back
      const bool failed = row.fails();
      const char *reason = MV_Library_GetLastError();
      // A row passes only if it failed and the reason starts with its own export, so a reason left
      // over from an earlier row is caught.
      if (!failed || std::strncmp(reason, row.call, std::strlen(row.call)) != 0) {
        const int n = std::snprintf(line, sizeof line, "%s: %s (reason \"%s\")\n", row.call,
                                    failed ? "no reason of its own" : "did not fail", reason);
        if (write(fds[1], line, static_cast<size_t>(n)) < 0) _exit(4);
      }
    }
    if (write(fds[1], "done\n", 5) < 0) _exit(4);
    _exit(0);
  }
  // The parent closes its write end so that read returns 0 once the child's end closes.
  close(fds[1]);
  std::string report;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, buffer + n);
  close(fds[0]);
  int status = 0;
  // The pipe closed, so the child has exited or is exiting.
  const bool ended = Eventually([&] { return waitpid(child, &status, WNOHANG) == child; }, 30000);
  // A child still running after the wait is killed and reaped before reporting.
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return report + "child did not end";
  }
  // Any exit other than a normal status 0, including a signal, is reported with the raw wait
  // status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return report + "child ended with status " + std::to_string(status);
  return report;
}

#endif

// Each allocating export, run with no memory left, must return its failure value with a reason of
// its own, and the child process must exit normally.
TEST(ExportFrame, EveryAllocatingExportFailsCleanlyWhenMemoryRunsOut) {
#ifdef MORVANE_SANITIZED
  GTEST_SKIP() << "sanitizers reserve their shadow memory in the address space and cannot run "
                  "under RLIMIT_AS";
#else
  // The scratch file, inputs and output buffers are all made here, before the child limits itself.
  ScratchDir dir;
  // Everything the calls need is made before the limit.
  const int side = 4000;
  // A 4000 x 4000 1-bit image: 500 bytes a row, 2,000,000 bytes in all, with alternating bits from
  // 0x55.
  const std::vector<unsigned char> bits(static_cast<size_t>(side / 8) * side, 0x55);
  // Measured before the limit so that jbig can be sized exactly, and so that the decode row has
  // real JBIG data.
  const int jbigLength =
      MV_Image_GetCompressToJBIGDataLength(bits.data(), static_cast<int>(bits.size()), side, side,
                                           side / 8, 1, 0);
  ASSERT_GT(jbigLength, 0);
  std::vector<unsigned char> jbig(static_cast<size_t>(jbigLength));
  ASSERT_EQ(MV_Image_GetCompressToJBIGDataBytes(bits.data(), static_cast<int>(bits.size()), side,
                                                side, side / 8, 1, 0, jbig.data(), jbigLength),
            jbigLength);
  // 1 MiB of bytes and 1M RGBA values, room allocated ahead so that only the exports' own
  // allocations meet the limit.
  std::vector<unsigned char> out(1 << 20);
  std::vector<unsigned int> rgba(1 << 20);
  const std::string picture = dir.File("picture.bmp");
  {
    // A 1-bit BMP of 2000 x 2000 white dots, written by hand.
    const uint32_t w = 2000, h = 2000, row = (w + 31) / 32 * 4, image = row * h;
    // Rows are padded to 32 bits: (2000 + 31) / 32 * 4 = 252 bytes, so the image is 504000 bytes
    // and the file 504062; the 0xFF fill makes every dot palette index 1.
    std::vector<unsigned char> bmp(62 + image, 0xFF);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::memset(bmp.data(), 0, 62);
    // BMP header fields: file size at 2, pixel offset at 10, info header size 40 at 14, width at
    // 18, height at 22, one plane at 26, 1 bit per pixel at 28, image size at 34 and two colours
    // at 46.
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 62);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    bmp[26] = 1, bmp[28] = 1;
    put32(34, image);
    put32(46, 2);
    // Palette entry 0 at 54 stays zero from the memset, which makes it black.
    put32(58, 0x00FFFFFF);  // palette: black, then white
    FILE *f = std::fopen(picture.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bmp.data(), 1, bmp.size(), f), bmp.size());
    std::fclose(f);
  }
  // A memory port with a capacity of 1 << 24 bytes, the handle for every POS, label and page row.
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(1 << 24);
  ASSERT_NE(h, nullptr);
  morvane::loopback::UdpPeer device;
  MV_HANDLE proto = MV_Proto_OpenUdp("127.0.0.1", 0, "127.0.0.1", device.Port());
  ASSERT_NE(proto, nullptr);
  std::vector<unsigned char> flash(1 << 20);
  const std::string qrText(300, 'q');
  const MV_WCHAR wide[] = {'h', 'e', 'l', 'l', 'o', 0};
  const int bytes = static_cast<int>(bits.size());
  int width = 0, height = 0;

  // Run in this order in the child, each row after a fresh exhaustion of the heap.
  const std::vector<MemoryRow> rows = {
      {"MV_Image_GetCompressToJBIGDataLength",
       [&] {
         return MV_Image_GetCompressToJBIGDataLength(bits.data(), bytes, side, side, side / 8, 1,
                                                     0) == 0;
       }},
      {"MV_Image_GetCompressToJBIGDataBytes",
       [&] {
         return MV_Image_GetCompressToJBIGDataBytes(bits.data(), bytes, side, side, side / 8, 1, 0,
                                                    out.data(), static_cast<int>(out.size())) == 0;
       }},
      {"MV_Image_DecodeImageSizeFromJBIGData",
       [&] {
         return MV_Image_DecodeImageSizeFromJBIGData(jbig.data(), jbigLength, &width, &height) ==
                0;
       }},
      {"MV_Barcode_GetBarcodeWidth", [] { return MV_Barcode_GetBarcodeWidth(8, 1, "ABC") == 0; }},
      {"MV_Barcode_GetBarcodeRGBAData",
       [&] {
         return MV_Barcode_GetBarcodeRGBAData(8, 1, 10, 0, 1, "ABC", rgba.data(),
                                              static_cast<int>(rgba.size() * 4), nullptr,
                                              nullptr) == 0;
       }},
      {"MV_Qrcode_GetQrcodeWidth",
       [&] { return MV_Qrcode_GetQrcodeWidth(qrText.c_str(), 0, 0) == 0; }},
      {"MV_Qrcode_GetQrcodeRGBAData",
       [&] {
         return MV_Qrcode_GetQrcodeRGBAData(qrText.c_str(), 0, 0, 0, 1, rgba.data(),
                                            static_cast<int>(rgba.size() * 4), nullptr,
                                            nullptr) == 0;
       }},
      {"MV_Pos_PrintRasterImageFromFile",
       [&] { return MV_Pos_PrintRasterImageFromFile(h, 0, 0, picture.c_str(), 0, 0) == 0; }},
      {"MV_Pos_PrintRasterImageFromPixels",
       [&] {
         return MV_Pos_PrintRasterImageFromPixels(h, bits.data(), bytes, side, side, side / 8, 1,
                                                  0, 2) == 0;
       }},
      {"MV_Label_DrawImageFromFile",
       [&] { return MV_Label_DrawImageFromFile(h, 0, 0, 0, 0, picture.c_str(), 0, 2) == 0; }},
      {"MV_Page_DrawRasterImageFromPixels",
       [&] {
         return MV_Page_DrawRasterImageFromPixels(h, 0, 0, bits.data(), bytes, side, side,
                                                  side / 8, 1, 0) == 0;
       }},
      {"MV_Pos_PrintBarcode", [&] { return MV_Pos_PrintBarcode(h, 73, "ABC") == 0; }},
      {"MV_Pos_PrintQRCode", [&] { return MV_Pos_PrintQRCode(h, 0, 1, qrText.c_str()) == 0; }},
      {"MV_Pos_PrintTextInUTF8", [&] { return MV_Pos_PrintTextInUTF8(h, wide) == 0; }},
      {"MV_Label_DrawText", [&] { return MV_Label_DrawText(h, 0, 0, 0, 0, "label") == 0; }},
      {"MV_Proto_ReadFlash",
       [&] {
         return MV_Proto_ReadFlash(proto, 0, flash.data(), static_cast<unsigned>(flash.size()),
                                   nullptr, nullptr, nullptr) == 0;
       }},
      {"MV_Proto_UpdateProgramFromFile",
       [&] {
         return MV_Proto_UpdateProgramFromFile(proto, picture.c_str(), nullptr, nullptr,
                                               nullptr) == 0;
       }},
      {"MV_Port_OpenMemoryBuffer", [] { return MV_Port_OpenMemoryBuffer(1 << 20) == nullptr; }},
      {"MV_UDPBroadcast_ConfirmConfiguration",
       [] {
         return MV_UDPBroadcast_ConfirmConfiguration("127.0.0.1", 0, "127.0.0.1", 9,
                                                     "00-11-22-33-44-55", 20, 200) == 0;
       }},
  };
  // Any extra line, a missing "done" or an abnormal exit makes the report differ.
  EXPECT_EQ(RunStarved(rows), "done\n");
  MV_Port_Close(proto);
  MV_Port_Close(h);
#endif
}

}  // namespace
