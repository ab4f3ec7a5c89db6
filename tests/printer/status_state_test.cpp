// The status state: what each packet type changes, and the getters and
// printer events as a caller sees them, with a printer played on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "morvane.h"
#include "printer/KxStatusState.h"
#include "support/bytes.h"
#include "support/pty_pair.h"
#include "support/wait.h"

using namespace morvane;
using morvane::testing_support::Eventually;
using morvane::testing_support::Pattern;
using morvane::testing_support::Bytes;

namespace {

constexpr int64_t kFrozenNow = 1700000000123;
int64_t FrozenClock() { return kFrozenNow; }

// 53 d1..d5 type check.
Bytes Packet(uint8_t type, uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4, uint8_t d5) {
  Bytes p = {0x53, d1, d2, d3, d4, d5, type, 0};
  for (int i = 0; i < 7; ++i) p[7] ^= p[i];
  return p;
}

// The fields a row looks at, as text, so that a table row reads as one
// line.
std::string Fields(const KxStatusSnapshot &s) {
  char text[256];
  std::snprintf(
      text, sizeof text,
      "err=%llX info=%llX level=%X t0=%d ans=%X r=%u,%u,%u a=%d,%d t4=%d "
      "recv=%u t3=%d printed=%u t2=%d",
      static_cast<unsigned long long>(s.errorStatus), static_cast<unsigned long long>(s.infoStatus),
      s.statusLevel, s.basicStatusTime == kFrozenNow, s.receivedAnswer, s.r1, s.r2, s.r3, s.a1,
      s.a2, s.labelAdjustmentTime == kFrozenNow, s.receivedCounter,
      s.receivedCounterTime == kFrozenNow, s.printedCounter, s.printedCounterTime == kFrozenNow);
  return text;
}

}  // namespace

// Each row applies its packet to the state the rows before it left.
TEST(StatusState, EachTypeChangesItsFields) {
  const struct {
    Bytes packet;
    KxStatusNotice::Kind notice;
    std::string fields;
  } rows[] = {
      /*0*/ {Packet(0, 0x01, 0x02, 0x03, 0x04, 0x05), KxStatusNotice::kStatus,
             "err=3 info=2 level=405 t0=1 ans=0 r=0,0,0 a=0,0 t4=0 recv=0 t3=0 printed=0 t2=0"},
      /*1*/
      {Packet(6, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE), KxStatusNotice::kStatus,
       "err=AABB03 info=2 level=405 t0=1 ans=0 r=0,0,0 a=0,0 t4=0 recv=0 t3=0 printed=0 t2=0"},
      // A basic status keeps what type 6 set above bit 7.
      /*2*/
      {Packet(0, 0x99, 0x80, 0x00, 0x00, 0x02), KxStatusNotice::kStatus,
       "err=AABB00 info=80 level=2 t0=1 ans=0 r=0,0,0 a=0,0 t4=0 recv=0 t3=0 printed=0 t2=0"},
      /*3*/
      {Packet(1, 0x12, 0x34, 0x08, 0x00, 0xCB), KxStatusNotice::kNone,
       "err=AABB00 info=80 level=2 t0=1 ans=1234 r=0,203,8 a=0,0 t4=0 recv=0 t3=0 printed=0 "
       "t2=0"},
      /*4*/
      {Packet(2, 0x01, 0x00, 0x00, 0x00, 0x00), KxStatusNotice::kPrinted,
       "err=AABB00 info=80 level=2 t0=1 ans=1234 r=0,203,8 a=0,0 t4=0 recv=0 t3=0 printed=1 "
       "t2=1"},
      /*5*/
      {Packet(3, 0x01, 0x00, 0x00, 0x00, 0x00), KxStatusNotice::kReceived,
       "err=AABB00 info=80 level=2 t0=1 ans=1234 r=0,203,8 a=0,0 t4=0 recv=16777216 t3=1 "
       "printed=1 t2=1"},
      /*6*/
      {Packet(4, 0xFC, 0x0C, 0x00, 0x00, 0x00), KxStatusNotice::kNone,
       "err=AABB00 info=80 level=2 t0=1 ans=1234 r=0,203,8 a=12,-4 t4=1 recv=16777216 t3=1 "
       "printed=1 t2=1"},
      // Types 5, 7, 8 and 9 are packets that change nothing.
      /*7*/
      {Packet(5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), KxStatusNotice::kNone,
       "err=AABB00 info=80 level=2 t0=1 ans=1234 r=0,203,8 a=12,-4 t4=1 recv=16777216 t3=1 "
       "printed=1 t2=1"},
      /*8*/
      {Packet(9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), KxStatusNotice::kNone,
       "err=AABB00 info=80 level=2 t0=1 ans=1234 r=0,203,8 a=12,-4 t4=1 recv=16777216 t3=1 "
       "printed=1 t2=1"},
  };
  KxStatusState state;
  state.SetClock(&FrozenClock);
  EXPECT_EQ(Fields(state.Snapshot()),
            "err=0 info=0 level=0 t0=0 ans=0 r=0,0,0 a=0,0 t4=0 recv=0 t3=0 printed=0 t2=0");
  for (size_t i = 0; i < std::size(rows); ++i) {
    const KxStatusNotice notice = state.Apply(rows[i].packet.data());
    EXPECT_EQ(notice.kind, rows[i].notice) << "row " << i;
    EXPECT_EQ(Fields(state.Snapshot()), rows[i].fields) << "row " << i;
  }
  const KxStatusNotice status = state.Apply(Packet(0, 0, 0x07, 0x09, 0, 2).data());
  EXPECT_EQ(status.errorStatus, 0xAABB09u);
  EXPECT_EQ(status.infoStatus, 0x07u);
  EXPECT_EQ(state.Apply(Packet(2, 0x78, 0x56, 0x34, 0x12, 0).data()).counter, 0x12345678u);
  EXPECT_EQ(state.Apply(Packet(3, 0x78, 0x56, 0x34, 0x12, 0).data()).counter, 0x78563412u);
}

// The answer counts only once a type-1 packet brought one: before it, the
// received answer's 0 must not match a challenge whose answer is 0.
TEST(StatusState, AnswerNeedsATypeOnePacket) {
  PtyPair line;  // any open port will do for the wait
  MV_HANDLE h = MV_Port_OpenCom(line.SlavePath().c_str(), 115200, 8, 0, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  KxStatusState state;
  {
    KxHandleRef ref(h);
    state.Apply(Packet(0, 0, 0, 0, 0, 2).data());
    state.SetExpectedAnswer(0);
    EXPECT_FALSE(state.AwaitAnswer(*ref->Port(), 2, 0));
    state.Apply(Packet(1, 0, 0, 0, 0, 0).data());
    EXPECT_TRUE(state.AwaitAnswer(*ref->Port(), 2, 0));
    EXPECT_FALSE(state.AwaitAnswer(*ref->Port(), 3, 0));  // the level is too low
  }
  MV_Port_Close(h);
}

namespace {

// Records the printer events of one handle.
class PrinterEventLog {
 public:
  explicit PrinterEventLog(MV_HANDLE h) : handle_(h) {
    EXPECT_EQ(MV_Printer_AddOnPrinterStatusEvent(&Status, this), 1);
    EXPECT_EQ(MV_Printer_AddOnPrinterPrintedEvent(&Printed, this), 1);
    EXPECT_EQ(MV_Printer_AddOnPrinterReceivedEvent(&Received, this), 1);
  }
  ~PrinterEventLog() {
    MV_Printer_RemoveOnPrinterStatusEvent(&Status);
    MV_Printer_RemoveOnPrinterPrintedEvent(&Printed);
    MV_Printer_RemoveOnPrinterReceivedEvent(&Received);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  void Add(MV_HANDLE h, const std::string &line) {
    if (h != handle_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  static void Status(MV_HANDLE h, uint64_t error, uint64_t info, void *self) {
    static_cast<PrinterEventLog *>(self)->Add(
        h, "status " + std::to_string(error) + " " + std::to_string(info));
  }
  static void Printed(MV_HANDLE h, unsigned int counter, void *self) {
    static_cast<PrinterEventLog *>(self)->Add(h, "printed " + std::to_string(counter));
  }
  static void Received(MV_HANDLE h, unsigned int counter, void *self) {
    static_cast<PrinterEventLog *>(self)->Add(h, "received " + std::to_string(counter));
  }
  const MV_HANDLE handle_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A serial handle on a pseudo-terminal whose master plays the printer.
class StatusOverLine : public ::testing::Test {
 protected:
  void SetUp() override {
    h = MV_Port_OpenCom(printer.SlavePath().c_str(), 115200, 8, 0, 0, 0, 0);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override { MV_Port_Close(h); }

  PtyPair printer;
  MV_HANDLE h = nullptr;
};

void NoStatus(MV_HANDLE, uint64_t, uint64_t, void *) {}

}  // namespace

// Data and status packets mixed in uneven writes: the reader gets the data
// alone, in order; the getters and the events follow the packets, in
// order.
TEST_F(StatusOverLine, PacketsLeaveTheDataAndReachGettersAndEvents) {
  PrinterEventLog events(h);
  Bytes data = Pattern(3500, 3);
  for (uint8_t &b : data)
    if (b == 0x53) b = 0x52;  // no start byte, so nothing of it can look like a packet
  const std::vector<Bytes> packets = {
      Packet(0, 0x01, 0x02, 0x03, 0x04, 0x05), Packet(3, 0x00, 0x00, 0x01, 0x00, 0x00),
      Packet(2, 0x05, 0x00, 0x00, 0x00, 0x00), Packet(6, 0x11, 0x22, 0x00, 0x00, 0x00),
      Packet(1, 0xAB, 0xCD, 0x08, 0x01, 0x2C), Packet(4, 0x10, 0xF8, 0x00, 0x00, 0x00)};
  // Data after the last packet too: once the reader has all of it, every
  // packet before it has been applied.
  Bytes stream;
  for (size_t i = 0; i < packets.size(); ++i) {
    stream.insert(stream.end(), data.begin() + i * 500, data.begin() + (i + 1) * 500);
    stream.insert(stream.end(), packets[i].begin(), packets[i].end());
  }
  stream.insert(stream.end(), data.end() - 500, data.end());
  for (size_t at = 0, n = 1; at < stream.size(); at += n, n = n * 7 % 61 + 1)
    ASSERT_TRUE(printer.Write(
        Bytes(stream.begin() + at, stream.begin() + std::min(at + n, stream.size()))));
  Bytes read(data.size());
  ASSERT_EQ(MV_Port_Read(h, read.data(), static_cast<int>(read.size()), 5000),
            static_cast<int>(data.size()));
  EXPECT_EQ(read, data);
  EXPECT_EQ(MV_Port_Available(h), 0);

  EXPECT_EQ(events.Lines(), (std::vector<std::string>{"status 3 2", "received 256", "printed 5",
                                                      "status 1122819 2"}));
  uint64_t error = 0, info = 0;
  int64_t statusTime = 0, countTime = 0;
  ASSERT_EQ(MV_Printer_GetPrinterStatusInfo(h, &error, &info, &statusTime), 1);
  EXPECT_EQ(error, 0x112203u);
  EXPECT_EQ(info, 2u);
  EXPECT_GT(statusTime, int64_t{1600000000000});  // milliseconds since 1970
  unsigned int counter = 0;
  ASSERT_EQ(MV_Printer_GetPrinterPrintedInfo(h, &counter, &countTime), 1);
  EXPECT_EQ(counter, 5u);
  EXPECT_GE(countTime, int64_t{1600000000000});
  ASSERT_EQ(MV_Printer_GetPrinterReceivedInfo(h, &counter, nullptr), 1);
  EXPECT_EQ(counter, 256u);
  int r1 = 0, r2 = 0, r3 = 0;
  ASSERT_EQ(MV_Printer_GetPrinterResolutionInfo(h, &r1, &r2, &r3), 1);
  EXPECT_EQ((std::vector<int>{r1, r2, r3}), (std::vector<int>{1, 0x2C, 8}));
  double a = 0, b = 0;
  int64_t adjustmentTime = 0;
  ASSERT_EQ(MV_Printer_GetPrinterLabelPositionAdjustmentInfo(h, &a, &b, &adjustmentTime), 1);
  EXPECT_DOUBLE_EQ(a, -1.0);  // a1 = F8 = -8 dots over 8 dots a millimetre
  EXPECT_DOUBLE_EQ(b, 2.0);   // a2 = 10
  EXPECT_GT(adjustmentTime, 0);
  // Every output may be left out.
  EXPECT_EQ(MV_Printer_GetPrinterStatusInfo(h, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(MV_Printer_GetPrinterLabelPositionAdjustmentInfo(h, nullptr, nullptr, nullptr), 1);
}

TEST_F(StatusOverLine, NothingReportedIsZero) {
  uint64_t error = 1, info = 1;
  int64_t time = 1;
  ASSERT_EQ(MV_Printer_GetPrinterStatusInfo(h, &error, &info, &time), 1);
  EXPECT_EQ(error + info + static_cast<uint64_t>(time), 0u);
  // No resolution yet: the adjustment is unknown and nothing is written.
  double a = 7, b = 7;
  time = 7;
  EXPECT_EQ(MV_Printer_GetPrinterLabelPositionAdjustmentInfo(h, &a, &b, &time), 0);
  EXPECT_EQ(a + b + static_cast<double>(time), 21.0);
  int required = 0;
  char buffer[8] = "xxxxxxx";
  ASSERT_EQ(MV_Printer_GetPrinterFirmwareVersion(h, buffer, sizeof buffer, &required), 1);
  EXPECT_EQ(required, 1);
  EXPECT_STREQ(buffer, "");
}

// The version text is the printer's answer to the device query, an update
// packet among the received bytes.
TEST_F(StatusOverLine, FirmwareVersionIsTheDeviceQueryAnswer) {
  const std::string text = "POS-80 V2.31";
  // 03 FE, command 0020, parameter 0, the length, the two checks, the text.
  Bytes reply(12 + text.size(), 0);
  reply[0] = 0x03;
  reply[1] = 0xFE;
  reply[2] = 0x20;
  reply[8] = static_cast<uint8_t>(text.size());
  for (int i = 0; i < 10; ++i) reply[10] ^= reply[i];
  for (size_t i = 0; i < text.size(); ++i) {
    reply[12 + i] = static_cast<uint8_t>(text[i]);
    reply[11] ^= reply[12 + i];
  }
  ASSERT_TRUE(printer.Write(reply));
  int required = 0;
  ASSERT_TRUE(Eventually([&] {
    return MV_Printer_GetPrinterFirmwareVersion(h, nullptr, 0, &required) == 1 && required > 1;
  }));
  EXPECT_EQ(required, static_cast<int>(text.size()) + 1);
  char whole[32] = {};
  ASSERT_EQ(MV_Printer_GetPrinterFirmwareVersion(h, whole, sizeof whole, nullptr), 1);
  EXPECT_EQ(std::string(whole), text);
  // Cut to the buffer, always terminated; no room means nothing copied.
  char cut[7] = "......";
  ASSERT_EQ(MV_Printer_GetPrinterFirmwareVersion(h, cut, 5, nullptr), 1);
  EXPECT_EQ(std::string(cut, 6), std::string("POS-\0.", 6));
  char untouched[4] = "abc";
  ASSERT_EQ(MV_Printer_GetPrinterFirmwareVersion(h, untouched, 0, nullptr), 1);
  ASSERT_EQ(MV_Printer_GetPrinterFirmwareVersion(h, untouched, -3, nullptr), 1);
  EXPECT_STREQ(untouched, "abc");
}

TEST(PrinterApi, BadHandlesAndEventLists) {
  MV_HANDLE stale = MV_Port_OpenMemoryBuffer(16);
  ASSERT_NE(stale, nullptr);
  MV_Port_Close(stale);
  for (MV_HANDLE bad : {static_cast<MV_HANDLE>(nullptr), stale}) {
    uint64_t u = 0;
    int64_t t = 0;
    unsigned int c = 0;
    int i = 0;
    double d = 0;
    char text[4];
    EXPECT_EQ(MV_Printer_GetPrinterStatusInfo(bad, &u, &u, &t), 0);
    EXPECT_EQ(MV_Printer_GetPrinterPrintedInfo(bad, &c, &t), 0);
    EXPECT_EQ(MV_Printer_GetPrinterReceivedInfo(bad, &c, &t), 0);
    EXPECT_EQ(MV_Printer_GetPrinterResolutionInfo(bad, &i, &i, &i), 0);
    EXPECT_EQ(MV_Printer_GetPrinterLabelPositionAdjustmentInfo(bad, &d, &d, &t), 0);
    EXPECT_EQ(MV_Printer_GetPrinterFirmwareVersion(bad, text, 4, &i), 0);
    EXPECT_EQ(MV_Printer_ClearPrinterBuffer(bad), 0);
    EXPECT_EQ(MV_Printer_ClearPrinterError(bad), 0);
    EXPECT_EQ(MV_Printer_SetPrinterLabelPositionAdjustmentInfo(bad, 1, 1), 0);
    EXPECT_EQ(MV_Port_IsConnectionValid(bad), 0);
    EXPECT_EQ(MV_Pos_QueryRTStatus(bad, 10), 0);
    EXPECT_EQ(MV_Pos_QueryPrintResult(bad, 10), 0);
    EXPECT_EQ(MV_Pos_SetExitQueryCmd(bad, 1), 0);
    EXPECT_EQ(MV_Settings_Hardware_SetPrintSpeed(bad, 5), 0);
  }
  // The lists behave as the port events' do.
  EXPECT_EQ(MV_Printer_AddOnPrinterStatusEvent(nullptr, nullptr), 0);
  EXPECT_EQ(MV_Printer_AddOnPrinterStatusEvent(&NoStatus, nullptr), 1);
  int other = 0;
  EXPECT_EQ(MV_Printer_AddOnPrinterStatusEvent(&NoStatus, &other), 0);
  EXPECT_EQ(MV_Printer_RemoveOnPrinterStatusEvent(&NoStatus), 1);
  EXPECT_EQ(MV_Printer_RemoveOnPrinterStatusEvent(&NoStatus), 0);
}
