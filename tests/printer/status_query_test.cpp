// The waiting queries without status-report mode, against the simulated
// printer and a scripted one: the answers, the 300 ms resend cadence, and
// every way a wait ends early.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <mutex>
#include <thread>
#include <vector>

#include "morvane.h"
#include "platform/clock.h"
#include "support/bytes.h"
#include "support/status_test_util.h"
#include "support/later.h"
#include "support/pty_pair.h"
#include "support/wait.h"

using namespace status_test;
using morvane::NowMs;
using morvane::testing_support::Eventually;
using morvane::testing_support::Later;
using morvane::testing_support::Bytes;

namespace {

// Far above every wait that ends early; reaching it is a hang.
constexpr unsigned kLongTimeoutMs = 20000;

// Times the calling thread gave up the processor to wait.
long VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// When each write of `size` bytes on one handle went out (NowMs).
class WriteTimes {
 public:
  WriteTimes(MV_HANDLE h, int size) : handle_(h), size_(size) {
    MV_Port_AddOnPortWrittenEvent(&Written, this);
  }
  ~WriteTimes() { MV_Port_RemoveOnPortWrittenEvent(&Written); }
  std::vector<uint64_t> Times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }

 private:
  static void Written(MV_HANDLE h, const unsigned char *, int count, void *self) {
    auto *me = static_cast<WriteTimes *>(self);
    if (h != me->handle_ || count != me->size_) return;
    std::lock_guard<std::mutex> lock(me->mutex_);
    me->times_.push_back(NowMs());
  }
  const MV_HANDLE handle_;
  const int size_;
  mutable std::mutex mutex_;
  std::vector<uint64_t> times_;
};

class QueryTest : public OnEachPort {
 protected:
  void Open(const mvsim::PrinterBehaviour &behaviour = {}) {
    printer = std::make_unique<SimPrinter>(behaviour);
    h = printer->Open(GetParam(), 0);
    ASSERT_NE(h, nullptr);
  }

  std::unique_ptr<SimPrinter> printer;
};

INSTANTIATE_TEST_SUITE_P(Ports, QueryTest, EveryPort(), Name);

}  // namespace

// The four bytes in order, whatever status packets come between them.
TEST_P(QueryTest, RealTimeStatusPacksTheFourBytes) {
  mvsim::PrinterBehaviour b;
  b.rt_status = {0x12, 0x16, 0x1E, 0x72};
  Open(b);
  EXPECT_EQ(static_cast<uint32_t>(MV_Pos_QueryRTStatus(h, 3000)), 0x721E1612u);
  printer->Change([](mvsim::PrinterBehaviour &b) { b.interleave_status = true; });
  EXPECT_EQ(static_cast<uint32_t>(MV_Pos_QueryRTStatus(h, 3000)), 0x721E1612u);
  EXPECT_EQ(MV_Port_Available(h), 0);
  // Its status packets were taken out, and their values kept.
  uint64_t error = 1;
  int64_t time = 0;
  ASSERT_EQ(MV_Printer_GetPrinterStatusInfo(h, &error, nullptr, &time), 1);
  EXPECT_EQ(error, 0u);
  EXPECT_GT(time, 0);
}

// A silent printer: the query goes out at once and again every 300 ms,
// never sooner, until the time-out.
TEST_P(QueryTest, RealTimeStatusResendsEvery300Ms) {
  mvsim::PrinterBehaviour b;
  b.silent = true;
  Open(b);
  WriteTimes writes(h, 12);
  const long switches = VoluntarySwitches();
  const uint64_t start = NowMs();
  EXPECT_EQ(MV_Pos_QueryRTStatus(h, 1000), 0);
  EXPECT_GE(NowMs() - start, 1000u);
  // The wait sleeps until a send is due: a 1 ms poll would give up the
  // processor a thousand times.
  EXPECT_LT(VoluntarySwitches() - switches, 100);
  const std::vector<uint64_t> times = writes.Times();
  // At 0, 300, 600 and 900 ms; a thread held up may skip the last ones.
  ASSERT_GE(times.size(), 2u);
  ASSERT_LE(times.size(), 4u);
  for (size_t k = 0; k < times.size(); ++k) EXPECT_GE(times[k] - start, 300 * k) << k;
  EXPECT_TRUE(
      Eventually([&] { return printer->sim().printer_counters().rt_queries == 4 * times.size(); }));
}

// Both queries end with the port, the link cut while they wait: the line is
// gone, or their next request cannot go out.
TEST_P(QueryTest, WaitsEndWhenThePortCloses) {
  const struct {
    const char *what;
    int (*query)(MV_HANDLE, unsigned int);
    void (*quiet)(mvsim::PrinterBehaviour &);
  } rows[] = {
      /*0*/ {"real-time status", MV_Pos_QueryRTStatus,
             [](mvsim::PrinterBehaviour &b) { b.silent = true; }},
      /*1*/
      {"print result", MV_Pos_QueryPrintResult,
       [](mvsim::PrinterBehaviour &b) { b.answer_print_result = false; }},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    mvsim::PrinterBehaviour b;
    rows[i].quiet(b);
    Open(b);
    const uint64_t start = NowMs();
    {
      Later cut(300, [&] { printer->sim().cut_printer_links(); });
      EXPECT_EQ(rows[i].query(h, kLongTimeoutMs), 0) << "row " << i << ": " << rows[i].what;
    }
    EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2) << "row " << i;
    MV_Port_Close(h);
    h = nullptr;
  }
}

// Each query is several writes; one that fails ends it with 0 at once,
// without waiting out the time-out. A memory buffer takes the first and
// refuses the next.
TEST(Queries, AFailedWriteEndsTheQuery) {
  const struct {
    int capacity;
    int (*query)(MV_HANDLE, unsigned int);
  } rows[] = {
      /*0*/ {20, MV_Pos_QueryRTStatus},    // 12 bytes fit, the second 12 do not
      /*1*/ {5, MV_Pos_QueryPrintResult},  // 10 04 01 fits, the second does not
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    MV_HANDLE h = MV_Port_OpenMemoryBuffer(rows[i].capacity);
    ASSERT_NE(h, nullptr);
    const uint64_t start = NowMs();
    EXPECT_EQ(rows[i].query(h, kLongTimeoutMs), 0) << "row " << i;
    EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2) << "row " << i;
    MV_Port_Close(h);
  }
}

// The printer's status byte first, then the query; process IDs cycle
// through 0 to 9.
TEST_P(QueryTest, PrintResultAfterTheStatusByte) {
  Open();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(MV_Pos_QueryPrintResult(h, 3000), 1) << i;
  EXPECT_EQ(printer->sim().printer_counters().print_result_ids,
            (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
}

TEST_P(QueryTest, PrintResultOfAnOfflinePrinterIsNotAsked) {
  mvsim::PrinterBehaviour b;
  b.paper_out = true;
  Open(b);
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, 3000), 0);
  EXPECT_TRUE(printer->sim().printer_counters().print_result_ids.empty());
  EXPECT_GE(printer->sim().printer_counters().rt_queries, 1u);
}

// No status byte ever comes: 10 04 01 again and again, then 0.
TEST_P(QueryTest, PrintResultOfASilentPrinterTimesOut) {
  mvsim::PrinterBehaviour b;
  b.silent = true;
  Open(b);
  const uint64_t start = NowMs();
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, 700), 0);
  EXPECT_GE(NowMs() - start, 700u);
  EXPECT_TRUE(Eventually([&] { return printer->sim().printer_counters().rt_queries >= 2; }));
  EXPECT_TRUE(printer->sim().printer_counters().print_result_ids.empty());
}

// The status byte asked for beside the query shows the printer going
// offline: the wait ends there.
TEST_P(QueryTest, PrintResultEndsWhenThePrinterGoesOffline) {
  mvsim::PrinterBehaviour b;
  b.answer_print_result = false;
  Open(b);
  const uint64_t start = NowMs();
  {
    Later paperOut(
        300, [&] { printer->Change([](mvsim::PrinterBehaviour &b) { b.paper_out = true; }); });
    EXPECT_EQ(MV_Pos_QueryPrintResult(h, kLongTimeoutMs), 0);
  }
  EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2);
  EXPECT_EQ(printer->sim().printer_counters().print_result_ids.size(), 1u);
}

// Set before, the flag ends every wait at once; set from another thread, it
// ends the wait under way; cleared, queries work again.
TEST_P(QueryTest, ExitQueryFlagEndsPrintResultWaits) {
  mvsim::PrinterBehaviour b;
  b.answer_print_result = false;
  Open(b);
  ASSERT_EQ(MV_Pos_SetExitQueryCmd(h, 1), 1);
  uint64_t start = NowMs();
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, kLongTimeoutMs), 0);
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, kLongTimeoutMs), 0);
  EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2);
  // The flag belongs to print results: real-time status is still asked.
  EXPECT_NE(MV_Pos_QueryRTStatus(h, 3000), 0);
  ASSERT_EQ(MV_Pos_SetExitQueryCmd(h, 0), 1);

  start = NowMs();
  {
    Later cancel(300, [&] { MV_Pos_SetExitQueryCmd(h, 7); });
    EXPECT_EQ(MV_Pos_QueryPrintResult(h, kLongTimeoutMs), 0);
  }
  EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2);
  EXPECT_EQ(printer->sim().printer_counters().print_result_ids.size(), 1u);

  ASSERT_EQ(MV_Pos_SetExitQueryCmd(h, 0), 1);
  printer->Change([](mvsim::PrinterBehaviour &b) { b.answer_print_result = true; });
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, 3000), 1);
}

// Without status-report mode, bytes that look like a status packet but
// are not reach the reader unchanged; a packet split over two writes is
// still a packet.
TEST_P(QueryTest, MalformedStatusReachesTheReaderSplitStatusDoesNot) {
  mvsim::PrinterBehaviour b;
  b.status_interval_ms = 0;
  Open(b);
  printer->Change([](mvsim::PrinterBehaviour &b) {
    b.malformed_status = true;
    b.rt_status = {0x01, 0x02, 0x03, 0x04};
  });
  const int status = MV_Pos_QueryRTStatus(h, 3000);
  ASSERT_NE(status, 0);
  // The received counter's packet followed the replies, its check inverted.
  Bytes rest(8);
  ASSERT_EQ(MV_Port_Read(h, rest.data(), 8, 3000), 8);
  EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 2), (Bytes{0x53, 0x00}));
  EXPECT_EQ(rest[6], 3);  // type 3
  uint8_t check = 0;
  for (uint8_t c : rest) check ^= c;
  EXPECT_EQ(check, 0xFF);

  printer->Change([](mvsim::PrinterBehaviour &b) {
    b.malformed_status = false;
    b.split_status = true;
  });
  unsigned int before = 0;
  MV_Printer_GetPrinterReceivedInfo(h, &before, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(MV_Pos_QueryRTStatus(h, 3000)), 0x04030201u);
  EXPECT_TRUE(Eventually([&] {
    unsigned int received = 0;
    MV_Printer_GetPrinterReceivedInfo(h, &received, nullptr);
    return received > before;
  }));
  EXPECT_EQ(MV_Port_Available(h), 0);
}

// A printer played byte by byte: stray bytes before its status byte are
// dropped, and a reply with another process ID is a failure.
TEST(PrintResultQuery, AnotherProcessIdIsAFailure) {
  PtyPair printer;
  MV_HANDLE h = MV_Port_OpenCom(printer.SlavePath().c_str(), 115200, 8, 0, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  std::thread play([&] {
    EXPECT_EQ(printer.Read(3), (Bytes{0x10, 0x04, 0x01}));
    printer.Write({0x01, 0x13, 0x12});  // two bytes that are no status byte, then one
    Bytes query = printer.Read(11);
    // 10 04 01 asked again beside the query may come first.
    while (query.size() == 11 && query[0] == 0x10) {
      query.erase(query.begin(), query.begin() + 3);
      const Bytes more = printer.Read(3);
      query.insert(query.end(), more.begin(), more.end());
    }
    ASSERT_EQ(query.size(), 11u);
    EXPECT_EQ(Bytes(query.begin(), query.begin() + 7),
              (Bytes{0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30}));
    printer.Write({0x37, 0x22, static_cast<uint8_t>(query[7] + 1), 0x00, 0x00, 0x00, 0x00});
  });
  const uint64_t start = NowMs();
  EXPECT_EQ(MV_Pos_QueryPrintResult(h, kLongTimeoutMs), 0);
  EXPECT_LT(NowMs() - start, kLongTimeoutMs / 2);
  play.join();
  MV_Port_Close(h);
}
