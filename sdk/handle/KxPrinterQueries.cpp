#include "handle/KxPrinterQueries.h"

#include <algorithm>
#include <limits>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "handle/KxStatusReport.h"
#include "platform/clock.h"
#include "printer/KxStatusCommands.h"

namespace morvane {

namespace {

constexpr uint32_t kResendMs = 300;
constexpr uint32_t kReplyReadTimeoutMs = 1000;
constexpr int32_t kPrintResultReply = 1 + kPrintResultReplyRest;
constexpr uint32_t kProcessIds = 10;

// One wait of a query on the caller's thread: its time limit, the request
// repeated at once and every 300 ms, and the sleeps on the receive queue.
class KxQueryWait {
 public:
  // The real-time status query ends once its time-out has passed; the
  // print-result waits end when more than it has passed, or at once when
  // the exit-query flag is set.
  enum Kind { kRealTimeStatus, kPrintResult };

  KxQueryWait(KxSdkHandle &h, uint32_t timeoutMs, Kind kind)
      : h_(h),
        port_(*h.Port()),
        timeoutMs_(timeoutMs),
        end_(start_ + timeoutMs + (kind == kPrintResult ? 1 : 0)),
        endsOnExitQuery_(kind == kPrintResult) {}

  bool Usable() const {
    return port_.IsUsable() && !(endsOnExitQuery_ && h_.exitQuery.load() != 0);
  }
  bool Expired() const { return NowMs() >= end_; }

  // Writes the request (with the caller's time-out) when a send is due;
  // false when that write failed. Sends missed while the thread was held
  // up follow at once, one per pass of the caller's loop.
  bool Resend(const uint8_t *request, int32_t size) {
    if (NowMs() < nextSend_) return true;
    if (port_.Write(request, size, timeoutMs_) != size) return false;
    nextSend_ = start_ + ++sent_ * kResendMs;
    return true;
  }

  // Taken before looking at what the wait is for.
  uint64_t Ticket() const { return h_.receiveQueue.WakeTicket(); }
  // Until count bytes wait, the next send or the end is due, limitMs (from
  // now) passes, or anything the query looks at may have changed.
  void Wait(int32_t count, uint64_t ticket,
            uint64_t limitMs = std::numeric_limits<uint64_t>::max()) {
    const uint64_t now = NowMs();
    uint64_t deadline = nextSend_ > now ? std::min(end_, nextSend_) : end_;
    if (deadline > now && limitMs < deadline - now) deadline = now + limitMs;
    h_.receiveQueue.WaitForBytes(count, deadline, ticket);
  }

  // The next received byte, with the request sent at once and every 300 ms
  // while none comes; -1 when the wait ends first.
  int PollByte(const uint8_t *request, int32_t size) {
    for (;;) {
      const uint64_t ticket = Ticket();
      if (!Usable() || Expired() || !Resend(request, size)) return -1;
      uint8_t b = 0;
      if (h_.receiveQueue.Available() > 0 && Take(&b, 1) == 1) return b;
      Wait(1, ticket);
    }
  }

  // Reads a reply's bytes that the wait has seen arrive, or waits a little
  // for the rest of it.
  int32_t Take(uint8_t *buffer, int32_t count) {
    return h_.receiveQueue.Take(buffer, count, kReplyReadTimeoutMs, nullptr,
                                [this] { return Usable(); });
  }

 private:
  KxSdkHandle &h_;
  KxIO &port_;
  const uint32_t timeoutMs_;
  const uint64_t start_ = NowMs();
  const uint64_t end_;
  const bool endsOnExitQuery_;
  uint64_t nextSend_ = 0;
  uint64_t sent_ = 0;
};

bool WritePrintResultQuery(KxSdkHandle &h, uint32_t processId, uint32_t timeoutMs) {
  uint8_t query[kPrintResultQuerySize];
  BuildPrintResultQuery(processId, query);
  h.receiveQueue.Clear();
  return h.Port()->Write(query, kPrintResultQuerySize, timeoutMs) == kPrintResultQuerySize;
}

// With status-report mode the printer's status arrives by itself: the wait
// ends as soon as it shows an error or stops coming.
bool AwaitReportedPrintResult(KxSdkHandle &h, uint32_t processId, uint32_t timeoutMs) {
  if (!WritePrintResultQuery(h, processId, timeoutMs)) return false;
  KxQueryWait wait(h, timeoutMs, KxQueryWait::kPrintResult);
  for (;;) {
    const uint64_t ticket = wait.Ticket();
    if (!wait.Usable() || wait.Expired() || !KxHandleRef(h.Id()) ||
        h.status.Snapshot().errorStatus != 0)
      return false;
    const int64_t validFor = ConnectionValidityLeftMs(h);
    if (validFor <= 0) return false;
    if (h.receiveQueue.Available() < kPrintResultReply) {
      wait.Wait(kPrintResultReply, ticket, static_cast<uint64_t>(validFor));
      continue;
    }
    uint8_t first = 0;
    if (wait.Take(&first, 1) != 1) return false;
    if (first != kPrintResultReplyStart) continue;
    uint8_t rest[kPrintResultReplyRest];
    return wait.Take(rest, kPrintResultReplyRest) == kPrintResultReplyRest &&
           IsPrintResultReply(rest, processId);
  }
}

// The printer's own status byte, asked for at once and every 300 ms; -1
// when none came in time.
int PolledPrinterStatus(KxSdkHandle &h, uint32_t timeoutMs) {
  h.receiveQueue.Clear();
  KxQueryWait wait(h, timeoutMs, KxQueryWait::kPrintResult);
  for (;;) {
    const int b = wait.PollByte(kPrinterStatusQuery, sizeof kPrinterStatusQuery);
    if (b < 0 || IsPrinterStatusByte(static_cast<uint8_t>(b))) return b;
  }
}

// Without status-report mode the printer's status is asked for: first to
// see that it is online, then beside the query, to notice it going
// offline.
bool AwaitPolledPrintResult(KxSdkHandle &h, uint32_t processId, uint32_t timeoutMs) {
  const int status = PolledPrinterStatus(h, timeoutMs);
  if (status < 0 || IsOffline(static_cast<uint8_t>(status))) return false;
  if (!WritePrintResultQuery(h, processId, timeoutMs)) return false;
  KxQueryWait wait(h, timeoutMs, KxQueryWait::kPrintResult);
  for (;;) {
    const int b = wait.PollByte(kPrinterStatusQuery, sizeof kPrinterStatusQuery);
    if (b < 0) return false;
    if (b == kPrintResultReplyStart) {
      // A reply cut short is not the answer; the wait goes on.
      uint8_t rest[kPrintResultReplyRest];
      if (wait.Take(rest, kPrintResultReplyRest) == kPrintResultReplyRest)
        return IsPrintResultReply(rest, processId);
    } else if (IsPrinterStatusByte(static_cast<uint8_t>(b)) && IsOffline(static_cast<uint8_t>(b))) {
      return false;
    }
  }
}

}  // namespace

int32_t QueryRealTimeStatus(KxSdkHandle &h, uint32_t timeoutMs) {
  h.receiveQueue.Clear();
  KxQueryWait wait(h, timeoutMs, KxQueryWait::kRealTimeStatus);
  while (wait.Usable()) {
    const uint64_t ticket = wait.Ticket();
    if (wait.Expired()) return 0;
    if (!wait.Resend(kRealTimeStatusQuery, sizeof kRealTimeStatusQuery)) return 0;
    if (h.receiveQueue.Available() < kRealTimeStatusBytes) {
      wait.Wait(kRealTimeStatusBytes, ticket);
      continue;
    }
    uint8_t bytes[kRealTimeStatusBytes];
    if (wait.Take(bytes, kRealTimeStatusBytes) != kRealTimeStatusBytes) return 0;
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  }
  return 0;
}

bool QueryPrintResult(KxSdkHandle &h, uint32_t timeoutMs) {
  const uint32_t processId = h.printResultCounter.fetch_add(1) % kProcessIds;
  return h.statusReport != 0 ? AwaitReportedPrintResult(h, processId, timeoutMs)
                             : AwaitPolledPrintResult(h, processId, timeoutMs);
}

}  // namespace morvane
