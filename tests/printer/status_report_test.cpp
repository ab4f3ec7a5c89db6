// Status-report mode against the simulated printer over TCP, a serial port
// and a USB port: the open handshake and its refusals, connection validity
// judged on a clock the test holds, and the print-result wait that status
// reports end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "io/transports/serial_line_posix.h"
#include "morvane.h"
#include "platform/clock.h"
#include "support/bytes.h"
#include "support/status_test_util.h"
#include "support/later.h"
#include "support/wait.h"

using namespace status_test;
using morvane::KxHandleRef;
using morvane::KxStatusReportSettings;
using morvane::NowMs;
using morvane::testing_support::Eventually;
using morvane::testing_support::Later;
using morvane::testing_support::Bytes;

namespace {

constexpr unsigned kLongTimeoutMs = 20000;
// The device query's answer: a 12-byte header and "MORVANE-SIM V1.0".
constexpr int kDeviceAnswerBytes = 12 + 16;

// The clock a handle's status state reads, held by the test.
std::atomic<int64_t> gNow{0};
int64_t HeldClock() { return gNow.load(); }

// Records OnPortOpenFailed names.
class OpenFailures {
 public:
  OpenFailures() { MV_Port_AddOnPortOpenFailedEvent(&Failed, this); }
  ~OpenFailures() { MV_Port_RemoveOnPortOpenFailedEvent(&Failed); }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return names_.size() >= n; });
  }

 private:
  static void Failed(MV_HANDLE h, const char *name, void *self) {
    auto *me = static_cast<OpenFailures *>(self);
    EXPECT_EQ(h, nullptr);
    {
      std::lock_guard<std::mutex> lock(me->mutex_);
      me->names_.push_back(name);
    }
    me->cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> names_;
};

class StatusReportTest : public OnEachPort {
 protected:
  // The port group the challenge names: serial 3, TCP 2, USB 1.
  uint8_t PortGroup() const {
    return GetParam() == Transport::kSerial ? 3 : GetParam() == Transport::kTcp ? 2 : 1;
  }
};

INSTANTIATE_TEST_SUITE_P(Ports, StatusReportTest, EveryPort(), Name);

}  // namespace

TEST_P(StatusReportTest, HandshakeOpensAndTheStatusFlows) {
  SimPrinter printer;
  h = printer.Open(GetParam(), 1);
  ASSERT_NE(h, nullptr);
  const mvsim::PrinterCounters c = printer->printer_counters();
  EXPECT_EQ(c.challenges, 1u);
  ASSERT_EQ(c.last_challenge.size(), 15u);
  EXPECT_EQ(c.last_challenge[9], PortGroup());
  EXPECT_EQ(c.clear_buffer, 2u);
  // The status packets stay out of the queue; the device query's answer
  // does not.
  EXPECT_EQ(MV_Port_Available(h), kDeviceAnswerBytes);
  EXPECT_EQ(MV_Port_IsConnectionValid(h), 1);
  ASSERT_TRUE(Eventually([&] {
    char version[32] = {};
    return MV_Printer_GetPrinterFirmwareVersion(h, version, sizeof version, nullptr) == 1 &&
           std::string(version) == "MORVANE-SIM V1.0";
  }));
  int r1 = 0, r2 = 0, r3 = 0;
  ASSERT_EQ(MV_Printer_GetPrinterResolutionInfo(h, &r1, &r2, &r3), 1);
  EXPECT_EQ((std::vector<int>{r1, r2, r3}), (std::vector<int>{0x00, 0xCB, 8}));

  EXPECT_EQ(static_cast<uint32_t>(MV_Pos_QueryRTStatus(h, 3000)), 0x12121212u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MV_Pos_QueryPrintResult(h, 3000), 1) << i;
  EXPECT_EQ(printer->printer_counters().print_result_ids, (std::vector<uint32_t>{0, 1, 2}));

  // What the printer counts comes back in its counters.
  const unsigned char lines[] = "two\nlines\n";
  ASSERT_EQ(MV_Port_Write(h, lines, 10, 3000), 10);
  ASSERT_TRUE(Eventually([&] {
    unsigned int printed = 0, received = 0;
    MV_Printer_GetPrinterPrintedInfo(h, &printed, nullptr);
    MV_Printer_GetPrinterReceivedInfo(h, &received, nullptr);
    const mvsim::PrinterCounters now = printer->printer_counters();
    return printed == 2 && now.lines_printed == 2 && received == now.bytes_received;
  }));
}

// Status-report mode forces flow control off on a serial port.
TEST(StatusReport, SerialFlowControlIsOff) {
  SimPrinter printer;
  MV_HANDLE h = MV_Port_OpenCom(printer->pty_path().c_str(), 115200, 8, 0, 0, 2, 1);
  ASSERT_NE(h, nullptr);
  // The line is the SDK's alone; only root may look at it beside the SDK.
  const int fd = open(printer->pty_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EBUSY) {
    MV_Port_Close(h);
    GTEST_SKIP() << "an exclusive line opens for root only";
  }
  ASSERT_GE(fd, 0);
  morvane::KxSerialLineFlags flags;
  ASSERT_TRUE(morvane::SerialLineFlagsOf(fd, &flags));
  EXPECT_EQ(flags.cflag & CRTSCTS, 0u);
  close(fd);
  MV_Port_Close(h);
}

// Each way a printer fails the handshake: every attempt goes out, then the
// open returns null and reports the failure.
TEST_P(StatusReportTest, HandshakeRefusals) {
  const struct {
    const char *what;
    void (*behave)(mvsim::PrinterBehaviour &);
  } rows[] = {
      /*0*/ {"wrong answer", [](mvsim::PrinterBehaviour &b) { b.wrong_answer = true; }},
      /*1*/ {"status level 1", [](mvsim::PrinterBehaviour &b) { b.status_level = 1; }},
      /*2*/ {"no basic status", [](mvsim::PrinterBehaviour &b) { b.status_interval_ms = 0; }},
      /*3*/ {"silent", [](mvsim::PrinterBehaviour &b) { b.silent = true; }},
      /*4*/ {"malformed status", [](mvsim::PrinterBehaviour &b) { b.malformed_status = true; }},
  };
  KxStatusReportSettings quick;
  quick.handshakeAttempts = 2;
  quick.handshakeWaitMs = 150;
  for (size_t i = 0; i < std::size(rows); ++i) {
    mvsim::PrinterBehaviour behaviour;
    rows[i].behave(behaviour);
    SimPrinter printer(behaviour);
    OpenFailures failures;
    EXPECT_EQ(printer.OpenReporting(GetParam(), quick), nullptr)
        << "row " << i << ": " << rows[i].what;
    EXPECT_TRUE(failures.WaitFor(1)) << "row " << i;
    EXPECT_TRUE(Eventually([&] { return printer->printer_counters().challenges == 2; }))
        << "row " << i;
  }
  // The same printer, answering well, passes.
  SimPrinter good;
  h = good.OpenReporting(GetParam(), quick);
  EXPECT_NE(h, nullptr);
}

// The handshake's own numbers: six attempts, each given a second.
TEST(StatusReport, ASilentPrinterIsGivenSixAttempts) {
  mvsim::PrinterBehaviour b;
  b.silent = true;
  SimPrinter printer(b);
  const uint64_t start = NowMs();
  EXPECT_EQ(printer.Open(Transport::kTcp, 1), nullptr);
  EXPECT_GE(NowMs() - start, 6000u);
  ASSERT_TRUE(Eventually([&] { return printer->printer_counters().challenges == 6; }));
  EXPECT_EQ(printer->printer_counters().clear_buffer, 12u);
}

// A port that closes during the handshake ends it at once, without the six
// attempts' waits: a serial line hung up. (A TCP peer that hangs up leaves
// the port open for writing; its handshake runs out its attempts.)
TEST(StatusReport, APortClosingEndsTheHandshake) {
  mvsim::FaultConfig faults;
  faults.cut_after_received = 30;  // within the first attempt's writes
  SimPrinter printer({}, faults);
  const uint64_t start = NowMs();
  EXPECT_EQ(printer.Open(Transport::kSerial, 1), nullptr);
  EXPECT_LT(NowMs() - start, 5000u);
}

// The connection is valid until the window passes without a basic status
// packet, on a clock the test holds: 10000 ms on TCP, 6000 ms otherwise.
TEST_P(StatusReportTest, ValidityEndsWhenTheStatusStops) {
  mvsim::PrinterBehaviour b;
  b.status_interval_ms = 50;
  SimPrinter printer(b);
  StatusEventCount events;
  h = printer.Open(GetParam(), 1);
  ASSERT_NE(h, nullptr);
  constexpr int64_t kThen = 1700000000000;
  gNow = kThen;
  {
    KxHandleRef ref(h);
    ref->status.SetClock(&HeldClock);
  }
  int64_t last = 0;
  ASSERT_TRUE(Eventually([&] {
    MV_Printer_GetPrinterStatusInfo(h, nullptr, nullptr, &last);
    return last == kThen;
  }));
  // Once every packet the printer sent has arrived, no other can come.
  printer.Change([](mvsim::PrinterBehaviour &b) { b.silent = true; });
  const uint64_t sent = printer->printer_counters().basic_status_sent;
  ASSERT_TRUE(Eventually([&] { return events.Of(h) == sent; }));

  const int64_t window = GetParam() == Transport::kTcp ? 10000 : 6000;
  const struct {
    int64_t now;
    int valid;
  } rows[] = {
      /*0*/ {kThen, 1},
      /*1*/ {kThen + window - 1, 1},
      /*2*/ {kThen + window, 0},
      /*3*/ {kThen + 3 * window, 0},
      /*4*/ {kThen - 1, 1},  // a packet from the future
      /*5*/ {0, 1},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    gNow = rows[i].now;
    EXPECT_EQ(MV_Port_IsConnectionValid(h), rows[i].valid) << "row " << i;
  }
  // A packet again, and the connection is valid again.
  gNow = kThen + 5 * window;
  EXPECT_EQ(MV_Port_IsConnectionValid(h), 0);
  printer.Change([](mvsim::PrinterBehaviour &b) { b.silent = false; });
  EXPECT_TRUE(Eventually([&] { return MV_Port_IsConnectionValid(h) == 1; }));
}

// Without status-report mode the connection is always valid while the port
// is open, and never once it is closed.
TEST(StatusReport, ValidityWithoutStatusReportMode) {
  mvsim::PrinterBehaviour b;
  b.silent = true;
  SimPrinter printer(b);
  MV_HANDLE h = printer.Open(Transport::kTcp, 0);
  ASSERT_NE(h, nullptr);
  {
    KxHandleRef ref(h);
    ref->status.SetClock(&HeldClock);
  }
  gNow = 1LL << 60;
  EXPECT_EQ(MV_Port_IsConnectionValid(h), 1);
  MV_Port_Close(h);
  MV_HANDLE memory = MV_Port_OpenMemoryBuffer(16);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(MV_Port_IsConnectionValid(memory), 1);
  {
    KxHandleRef ref(memory);
    ref->Port()->Close();
  }
  EXPECT_EQ(MV_Port_IsConnectionValid(memory), 0);
  MV_Port_Close(memory);
}

// In status-report mode the printer's own reports end a print-result wait:
// an error status, its silence beyond the validity window, the exit-query
// flag.
TEST_P(StatusReportTest, PrintResultWaitsEndOnReports) {
  mvsim::PrinterBehaviour b;
  b.status_interval_ms = 100;
  SimPrinter printer(b);
  h = printer.Open(GetParam(), 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, 3000), 1);

  // An error reported while the printer stays quiet about the query.
  printer.Change([](mvsim::PrinterBehaviour &b) { b.answer_print_result = false; });
  uint64_t start = NowMs();
  {
    Later error(300,
                [&] { printer.Change([](mvsim::PrinterBehaviour &b) { b.error_status = 4; }); });
    EXPECT_EQ(MV_Pos_QueryPrintResult(h, kLongTimeoutMs), 0);
  }
  EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2);
  // With the error standing, even an answered query fails.
  printer.Change([](mvsim::PrinterBehaviour &b) { b.answer_print_result = true; });
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, 3000), 0);
  printer.Change([](mvsim::PrinterBehaviour &b) { b.error_status = 0; });
  ASSERT_TRUE(Eventually([&] {
    uint64_t error = 1;
    MV_Printer_GetPrinterStatusInfo(h, &error, nullptr, nullptr);
    return error == 0;
  }));
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, 3000), 1);

  // The exit-query flag, set from another thread.
  printer.Change([](mvsim::PrinterBehaviour &b) { b.answer_print_result = false; });
  start = NowMs();
  {
    Later cancel(300, [&] { MV_Pos_SetExitQueryCmd(h, 1); });
    EXPECT_EQ(MV_Pos_QueryPrintResult(h, kLongTimeoutMs), 0);
  }
  EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2);
  MV_Pos_SetExitQueryCmd(h, 0);

  // The printer falls silent: the wait ends with the validity window (made
  // short here), not with the time-out.
  {
    KxHandleRef ref(h);
    ref->statusReportSettings.validityWindowMs = 400;
    ref->statusReportSettings.tcpValidityWindowMs = 400;
  }
  start = NowMs();
  {
    Later silence(300,
                  [&] { printer.Change([](mvsim::PrinterBehaviour &b) { b.silent = true; }); });
    EXPECT_EQ(MV_Pos_QueryPrintResult(h, kLongTimeoutMs), 0);
  }
  EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2);
  EXPECT_EQ(MV_Port_IsConnectionValid(h), 0);
}
