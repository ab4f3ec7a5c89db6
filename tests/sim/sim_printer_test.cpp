// The receipt printer, seen from a raw host.
#include "raw_host.h"

namespace sim_test {
namespace {

// 53 d1..d5 type check.
Bytes status(uint8_t type, const Bytes &d) {
  // Lays out the eight-byte status packet: lead byte 0x53, five data bytes d[0]..d[4], the type,
  // then a check byte that starts at zero. d is indexed without bounds checks, so callers must
  // pass at least five bytes.
  Bytes p = {0x53, d[0], d[1], d[2], d[3], d[4], type, 0};
  // The check byte is the XOR of the seven bytes before it, so all eight bytes XOR to zero. For
  // kBasicStatus that is 0x53 ^ 0x02 = 0x51.
  for (int i = 0; i < 7; ++i) p[7] ^= p[i];
  return p;
}

// The printer's received counter (type 3, big-endian) and lines printed
// (type 2, little-endian).
Bytes received_count(uint32_t n) {
  // The counter goes into d1..d4 most significant byte first, and d5 stays zero. For 300 = 0x12C
  // the data bytes are 00 00 01 2C 00.
  return status(3, {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0});
}
// The same four counter bytes in reverse order, least significant first: 2 lines gives data bytes
// 02 00 00 00 00.
Bytes printed_count(uint32_t n) {
  return status(2, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                    static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24), 0});
}

// The basic status that the default behaviour sends. Only d5 is set; RequestedMisbehaviour shows
// that status_level 1 turns that byte into 0x01.
const Bytes kBasicStatus = status(0, {0x00, 0x00, 0x00, 0x00, 0x02});

// Starts from the transport's plain settings (1 MiB flash, port 0) and enables the printer. The
// transport then carries the printer protocol rather than the update protocol, as
// ReportsThePrinterPorts checks.
mvsim::SimConfig printer_config(Transport transport, const mvsim::PrinterBehaviour &behaviour) {
  mvsim::SimConfig config = config_for(transport);
  config.printer.enabled = true;
  config.printer.behaviour = behaviour;
  return config;
}

// Only stream transports are used, because every test reads the printer's answers through
// stream(), which casts the channel to StreamChannel.
class SimPrinterTest : public testing::TestWithParam<Transport> {};

// Each test runs twice, and transport_name supplies the Tcp and Pty name suffixes.
INSTANTIATE_TEST_SUITE_P(Streams, SimPrinterTest, testing::Values(Transport::kTcp, Transport::kPty),
                         transport_name);

// Each request in one write; the answer, then the counters of what came.
TEST_P(SimPrinterTest, AnswersByteForByte) {
  mvsim::PrinterBehaviour behaviour;
  // An interval of 0 sends no basic status packets at all, so the expected bytes below hold only
  // answers and counters, and basic_status_sent must stay 0.
  behaviour.status_interval_ms = 0;
  // The answers to the real-time queries 10 04 01 to 10 04 04, in that order.
  behaviour.rt_status = {0x12, 0x16, 0x1E, 0x72};
  SimHost host(GetParam(), printer_config(GetParam(), behaviour));
  ASSERT_TRUE(host.started);
  // An update-protocol packet with its header check (byte 10) flipped. Row 10 sends it so the
  // printer treats its bytes as plain data.
  Bytes broken_header = wire(0xFF, 0x0020, 0, Text("DEVICE??"));
  broken_header[10] ^= 0x01;
  // Each row gives the bytes sent in one write, the answer expected ahead of the counters, and the
  // number of line feeds the row adds.
  const struct {
    const char *what;
    Bytes request;
    Bytes answer;
    uint32_t lines;
  } rows[] = {
      /*0*/ {"printer status", {0x10, 0x04, 0x01}, {0x12}, 0},
      /*1*/
      {"the four real-time statuses",
       {0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04},
       {0x12, 0x16, 0x1E, 0x72},
       0},
      /*2*/ {"no fifth status", {0x10, 0x04, 0x05}, {}, 0},
      /*3*/
      {"print result 3",
       {0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x03, 0x00, 0x00, 0x00},
       {0x37, 0x22, 0x03, 0x00, 0x00, 0x00, 0x00},
       0},
      /*4*/
      {"print result, all four ID bytes",
       {0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x04, 0x03, 0x02, 0x01},
       {0x37, 0x22, 0x04, 0x03, 0x02, 0x01, 0x00},
       0},
      // CRC-16/CCITT-FALSE of 31 32 33 34 is 5349; r3, r1, r2 = 8, 0, CB.
      /*5*/
      {"challenge",
       {0x1F, 0x28, 0x63, 0x0A, 0x00, 0x1B, 0x40, 0x31, 0x32, 0x02, 0x00, 0x33, 0x34, 0x1B, 0x40},
       {0x53, 0x53, 0x49, 0x08, 0x00, 0xCB, 0x01, 0x8B},
       0},
      /*6*/
      {"challenge of zeros, padded as a USB write",
       Joined({{0x1F, 0x28, 0x63, 0x0A, 0x00, 0x1B, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B,
                0x40},
               Bytes(49, 0x00)}),
       status(1, {0x84, 0xC0, 0x08, 0x00, 0xCB}), 0},
      /*7*/
      {"clear buffer, clear error",
       Joined({{0x10, 0x05, 0xFF, 0x01, 0x02, 0x10, 0x05, 0x01}, Bytes(61, 0x00)}),
       {},
       0},
      /*8*/ {"text with two line feeds", Text("ab\ncd\n"), {}, 2},
      /*9*/
      {"device query", wire(0xFF, 0x0020, 0, Text("DEVICE??")),
       wire(0xFE, 0x0020, 0, Text("MORVANE-SIM V1.0 PaketSize:1024")), 0},
      // Its 03 and what follows are data: the line feed inside counts.
      /*10*/ {"a broken update header", Joined({broken_header, Text("\n")}), {}, 1},
      // A 0A inside a command's parameters is no line feed.
      /*11*/
      {"settings packet",
       Joined({{0x1F, 0x53}, Bytes(8, 0x00), {0x13, 0x0A}, Bytes(19, 0x00)}),
       {},
       0},
  };
  // Running totals, because the printer's counters accumulate over the whole connection rather
  // than per row.
  uint32_t received = 0, lines = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    host.channel->send(rows[i].request);
    // Every byte counts, padding included: row 6 adds 15 + 49 = 64 and row 7 adds 8 + 61 = 69.
    received += static_cast<uint32_t>(rows[i].request.size());
    lines += rows[i].lines;
    Bytes expected = rows[i].answer;
    // A lines-printed packet follows only rows that printed. It carries the total so far, so row 8
    // reports 2 and row 10 reports 3.
    if (rows[i].lines != 0) expected = Joined({expected, printed_count(lines)});
    // Every write ends with a received-count packet, twelve in all.
    expected = Joined({expected, received_count(received)});
    // Exactly the expected length is read. An extra byte would then turn up at the start of the
    // next row, or at the quiet check after the loop.
    EXPECT_EQ(host.stream().read_bytes(expected.size()), expected)
        << "row " << i << ": " << rows[i].what;
  }
  // Nothing more may come once every row's bytes are in.
  EXPECT_TRUE(host.stream().read_bytes(1, kQuiet).empty());
  const mvsim::PrinterCounters c = host.sim.printer_counters();
  EXPECT_EQ(c.bytes_received, received);
  // Two lines from row 8 and one from row 10; the 0A in row 11's parameters is not counted.
  EXPECT_EQ(c.lines_printed, 3u);
  // Rows 0, 1 and 2 give 1 + 4 + 1. The query for a fifth status counts even though it gets no
  // answer.
  EXPECT_EQ(c.rt_queries, 6u);
  // The four ID bytes are read little-endian: 03 00 00 00 gives 3 and 04 03 02 01 gives
  // 0x01020304.
  EXPECT_EQ(c.print_result_ids, (std::vector<uint32_t>{3, 0x01020304}));
  EXPECT_EQ(c.challenges, 2u);
  // Only the first 15 bytes, the command itself, are kept as the last challenge, without the 49
  // padding bytes that followed it.
  EXPECT_EQ(c.last_challenge, Bytes(rows[6].request.begin(), rows[6].request.begin() + 15));
  EXPECT_EQ(c.clear_buffer, 1u);
  EXPECT_EQ(c.clear_error, 1u);
  EXPECT_EQ(c.basic_status_sent, 0u);
  EXPECT_EQ(c.status_packets_sent, 16u);  // 12 received counts, 2 answers, 2 printed counts
}

// Basic status packets begin once the host has said something, and follow
// the behaviour as it changes.
TEST_P(SimPrinterTest, ReportsStatusOnceTheHostSpeaks) {
  mvsim::PrinterBehaviour behaviour;
  // A 20 ms interval keeps basic status packets coming steadily once reporting has begun.
  behaviour.status_interval_ms = 20;
  SimHost host(GetParam(), printer_config(GetParam(), behaviour));
  ASSERT_TRUE(host.started);
  StreamChannel &s = host.stream();
  // Before the host has sent anything, the printer sends nothing.
  EXPECT_TRUE(s.read_bytes(1, kQuiet).empty());
  // A single byte of any value is enough to start the reports.
  s.send({0x00});
  // The first basic status comes with the received counter for that one byte: two 8-byte packets,
  // 16 bytes.
  EXPECT_EQ(s.read_bytes(16), Joined({kBasicStatus, received_count(1)}));
  // After that, the basic status keeps repeating on its own.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.read_bytes(8), kBasicStatus) << i;

  behaviour.status_level = 0x0105;
  behaviour.error_status = 0x04;
  behaviour.info_status = 0x80;
  behaviour.paper_out = true;
  // The behaviour is replaced while the printer runs. Compared with kBasicStatus, the new packet
  // carries info_status 0x80, error_status 0x04 with bit 0 added, and both bytes of status_level
  // 0x0105.
  host.sim.set_printer_behaviour(behaviour);
  // Paper out adds error bit 0 and changes the real-time answers.
  const Bytes changed = status(0, {0x00, 0x80, 0x05, 0x01, 0x05});
  // Packets built from the old behaviour may still be queued, so packets are read through
  // Eventually until one matches the new status.
  ASSERT_TRUE(Eventually([&] { return s.read_bytes(8) == changed; }));
  // Four real-time queries and a print-result request with ID 1, all sent in one write.
  s.send({0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04,  //
          0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x01, 0x00, 0x00, 0x00});
  Bytes answers;
  // Status packets may arrive between the one-byte answers. A byte of 0x53 is taken as the start
  // of one and its other seven bytes are skipped; none of the expected answers equals 0x53.
  while (answers.size() < 4) {
    const Bytes next = s.read_bytes(1);
    ASSERT_EQ(next.size(), 1u);
    if (next[0] == 0x53) {
      s.read_bytes(7);  // a status packet between
      continue;
    }
    answers.push_back(next[0]);
  }
  // The answers still come in query order, 1 to 4, but the first two differ from what the default
  // behaviour gives (CutOnRequest gets 0x12 for the first).
  EXPECT_EQ(answers, (Bytes{0x1A, 0x32, 0x12, 0x72}));
  // No print result with the paper out: only status packets follow.
  for (int i = 0; i < 5; ++i) {
    // A print result would begin with 0x37, so five status packets in a row show that none was
    // sent.
    EXPECT_EQ(s.read_bytes(1), Bytes{0x53}) << i;
    s.read_bytes(7);
  }
}

// What a test may ask of the printer, each on a fresh one.
TEST_P(SimPrinterTest, RequestedMisbehaviour) {
  // Two real-time queries, 6 bytes, which is why the rows expect received_count(6).
  const Bytes rt_query = {0x10, 0x04, 0x01, 0x10, 0x04, 0x02};
  // The same 15-byte challenge as row 5 of AnswersByteForByte. With wrong_answer set, the reply
  // changes one data byte from 0x49 to 0x4A, and its check becomes 0x8B ^ 0x03 = 0x88.
  const Bytes challenge = {0x1F, 0x28, 0x63, 0x0A, 0x00, 0x1B, 0x40, 0x31,
                           0x32, 0x02, 0x00, 0x33, 0x34, 0x1B, 0x40};
  // A print-result request with ID 5, 11 bytes long, which gives received_count(11).
  const Bytes print_result = {0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, 0x05, 0x00, 0x00, 0x00};
  Bytes malformed_basic = kBasicStatus;
  // malformed_status keeps the data but inverts every bit of the check byte; the received counter
  // is built the same way below.
  malformed_basic[7] ^= 0xFF;
  Bytes malformed_count = received_count(6);
  malformed_count[7] ^= 0xFF;
  const struct {
    const char *what;
    void (*behave)(mvsim::PrinterBehaviour &);
    Bytes request;
    Bytes answer;  // all that comes
  } rows[] = {
      /*0*/ {"silent", [](mvsim::PrinterBehaviour &b) { b.silent = true; }, rt_query, {}},
      /*1*/
      {"malformed status", [](mvsim::PrinterBehaviour &b) { b.malformed_status = true; }, rt_query,
       Joined({malformed_basic, {0x12, 0x12}, malformed_count})},
      /*2*/
      {"split status", [](mvsim::PrinterBehaviour &b) { b.split_status = true; }, rt_query,
       Joined({kBasicStatus, {0x12, 0x12}, received_count(6)})},
      /*3*/
      {"interleaved status", [](mvsim::PrinterBehaviour &b) { b.interleave_status = true; },
       rt_query,
       Joined({kBasicStatus, {0x12}, kBasicStatus, {0x12}, kBasicStatus, received_count(6)})},
      /*4*/
      {"wrong answer", [](mvsim::PrinterBehaviour &b) { b.wrong_answer = true; }, challenge,
       Joined(
           {kBasicStatus, {0x53, 0x53, 0x4A, 0x08, 0x00, 0xCB, 0x01, 0x88}, received_count(15)})},
      /*5*/
      {"status level 1", [](mvsim::PrinterBehaviour &b) { b.status_level = 1; }, print_result,
       Joined({status(0, {0x00, 0x00, 0x00, 0x00, 0x01}),
               {0x37, 0x22, 0x05, 0x00, 0x00, 0x00, 0x00},
               received_count(11)})},
      /*6*/
      {"no print result", [](mvsim::PrinterBehaviour &b) { b.answer_print_result = false; },
       print_result, Joined({kBasicStatus, received_count(11)})},
  };
  // Each row gets a fresh simulator, so the first-speak state and the counters start anew for
  // every misbehaviour.
  for (size_t i = 0; i < std::size(rows); ++i) {
    mvsim::PrinterBehaviour behaviour;
    behaviour.status_interval_ms = 60000;  // one basic status, when the host first speaks
    // The row's function sets one flag on an otherwise default behaviour.
    rows[i].behave(behaviour);
    SimHost host(GetParam(), printer_config(GetParam(), behaviour));
    ASSERT_TRUE(host.started);
    host.channel->send(rows[i].request);
    // One byte more than the expected answer is requested, with twice the quiet time, to show that
    // nothing comes after the listed bytes. Row 0 expects nothing at all, not even the basic
    // status.
    EXPECT_EQ(host.stream().read_bytes(rows[i].answer.size() + 1, kQuiet * 2), rows[i].answer)
        << "row " << i << ": " << rows[i].what;
  }
}

TEST_P(SimPrinterTest, CutOnRequest) {
  mvsim::PrinterBehaviour behaviour;
  SimHost host(GetParam(), printer_config(GetParam(), behaviour));
  ASSERT_TRUE(host.started);
  host.channel->send({0x10, 0x04, 0x01});
  // 17 = basic status 8 + answer 1 + received counter 8.
  EXPECT_EQ(host.stream().read_bytes(17), Joined({kBasicStatus, {0x12}, received_count(3)}));
  // The simulator drops its printer connections, and hung_up then reads until end of file or a
  // read error.
  host.sim.cut_printer_links();
  EXPECT_TRUE(host.stream().hung_up());
}

// The update protocol stays on UDP; TCP and the pseudo-terminal say they
// are the printer's.
TEST(SimStart, ReportsThePrinterPorts) {
  // The printer runs on TCP, while UDP and the pty are enabled next to it.
  mvsim::SimConfig config = printer_config(Transport::kTcp, {});
  config.udp.enabled = true;
  config.udp.port = 0;
  config.pty.enabled = true;
  mvsim::Simulator sim(config);
  ASSERT_TRUE(sim.start());
  EXPECT_EQ(sim.listening_line(),
            "morvane-sim: listening udp 127.0.0.1:" + std::to_string(sim.udp_port()) +
                " printer tcp 127.0.0.1:" + std::to_string(sim.tcp_port()) + " printer pty " +
                sim.pty_path());
  UdpChannel udp(sim.udp_port());
  // A real-time query in a UDP datagram, followed by an update-protocol probe. Only the probe gets
  // a reply, and the query never reaches the printer's counters.
  udp.send({0x10, 0x04, 0x01});
  udp.send(wire(0xFF, 0x00FD, 1));
  const auto r = udp.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, wire(0xFE, 0x00FD, 1));
  EXPECT_EQ(sim.printer_counters().rt_queries, 0u);
}

}  // namespace
}  // namespace sim_test
