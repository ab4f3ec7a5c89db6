// The status-packet splitter byte by byte: which bytes pass, which form
// packets, in which order, whatever the chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/KxStatusSplitter.h"
#include "support/bytes.h"

using namespace morvane;
using morvane::testing_support::Bytes;

namespace {

// What came out, in order: runs of passed bytes ("41 42") and packets
// ("[53 01 02 03 04 05 00 52]"), adjacent runs joined.
std::string Hex(const uint8_t *bytes, size_t count) {
  // Each byte becomes two upper-case hex digits, with a space before every byte but the first, so
  // {0x41, 0x42} gives "41 42"; cell holds " %02X" (three characters) plus the terminator.
  std::string text;
  char cell[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += cell;
  }
  return text;
}

// Collects the splitter's output as text, so that byte-by-byte and chunked runs can be compared
// with ==.
struct Outcome {
  std::vector<std::string> events;
  // The splitter's Held() at the end: bytes kept back while a possible packet is still incomplete.
  int held = 0;

  // A new run starts only at the beginning or right after a packet; otherwise the bytes join the
  // last run. This makes "41" then "42" equal to one "41 42", so how bytes are grouped into calls
  // never changes the events.
  void Passed(const uint8_t *bytes, size_t count) {
    if (events.empty() || events.back()[0] == '[')
      events.push_back(Hex(bytes, count));
    else
      events.back() += " " + Hex(bytes, count);
  }
  // A packet is always formatted as eight bytes in brackets, which Passed uses to tell packets
  // from runs.
  void Packet(const uint8_t *packet) { events.push_back("[" + Hex(packet, 8) + "]"); }
};

// Step by step, as the interface names it.
Outcome ByteByByte(const Bytes &input) {
  KxStatusSplitter splitter;
  Outcome out;
  for (uint8_t b : input) {
    // Sized for a whole packet because one Step can release a full failed candidate at once (eight
    // bytes in BadCandidateIsDelayedNotLost).
    uint8_t passed[kStatusPacketSize];
    bool complete = false;
    const int n = splitter.Step(b, passed, &complete);
    // Passed bytes are recorded before the packet, so a byte freed by resynchronising comes out
    // ahead of the packet it precedes.
    if (n > 0) out.Passed(passed, static_cast<size_t>(n));
    if (complete) out.Packet(splitter.Packet());
  }
  out.held = splitter.Held();
  return out;
}

// Through Split, in chunks of the given sizes (repeated).
Outcome InChunks(const Bytes &input, const std::vector<size_t> &sizes) {
  KxStatusSplitter splitter;
  Outcome out;
  size_t at = 0;
  for (size_t i = 0; at < input.size(); ++i) {
    // Chunk sizes repeat, and the last chunk is cut to what remains: {5, 1, 13} over 18 bytes
    // gives 5, 1, 12.
    const size_t n = std::min(sizes[i % sizes.size()], input.size() - at);
    splitter.Split(
        input.data() + at, static_cast<int32_t>(n),
        [&](const uint8_t *bytes, int32_t count) { out.Passed(bytes, static_cast<size_t>(count)); },
        [&](const uint8_t *packet) { out.Packet(packet); });
    at += n;
  }
  out.held = splitter.Held();
  return out;
}

// One case: the input, the events expected from ByteByByte, and how many bytes are still held at
// the end.
const struct Row {
  const char *what;
  Bytes input;
  std::vector<std::string> events;
  int held;
} kRows[] = {
    /*0*/ {"a basic status packet alone",
           {0x53, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x52},
           {"[53 01 02 03 04 05 00 52]"},
           0},
    /*1*/
    {"a byte before a packet passes at once",
     {0x41, 0x53, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x52},
     {"41", "[53 01 02 03 04 05 00 52]"},
     0},
    /*2*/
    {"a wrong check with no later start byte: all eight pass, in order",
     {0x53, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00},
     {"53 01 02 03 04 05 00 00"},
     0},
    /*3*/
    {"type 0A with a right check is no packet",
     {0x53, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0A, 0x58},
     {"53 01 02 03 04 05 0A 58"},
     0},
    /*4*/
    {"type 9, the last type, is a packet",
     {0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x5A},
     {"[53 00 00 00 00 00 09 5A]"},
     0},
    /*5*/
    {"a start byte inside a bad candidate begins the real packet",
     {0x53, 0x53, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x52},
     {"53", "[53 01 02 03 04 05 00 52]"},
     0},
    /*6*/
    {"resynchronising twice before the packet",
     {0x53, 0x11, 0x53, 0x22, 0x53, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x52},
     {"53 11 53 22", "[53 01 02 03 04 05 00 52]"},
     0},
    /*7*/
    {"data, two packets back to back, data",
     {0x10, 0x53, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x52, 0x53, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x02, 0x50, 0x12},
     {"10", "[53 01 02 03 04 05 00 52]", "[53 01 00 00 00 00 02 50]", "12"},
     0},
    /*8*/
    {"a candidate cut short waits for the rest", {0x12, 0x12, 0x53, 0x01, 0x02}, {"12 12"}, 3},
    /*9*/
    {"bytes kept after resynchronising wait too",
     {0x53, 0x01, 0x02, 0x53, 0x04, 0x05, 0x06, 0x07},
     {"53 01 02"},
     5},
};

}  // namespace

TEST(StatusSplitter, Rows) {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row &row = kRows[i];
    // Each row gets a fresh splitter, so no row sees bytes another row left held.
    const Outcome out = ByteByByte(row.input);
    EXPECT_EQ(out.events, row.events) << "row " << i << ": " << row.what;
    EXPECT_EQ(out.held, row.held) << "row " << i;
  }
}

// A malformed candidate lets nothing go until its eighth byte.
TEST(StatusSplitter, BadCandidateIsDelayedNotLost) {
  const Bytes candidate = {0x53, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00};
  KxStatusSplitter splitter;
  uint8_t passed[kStatusPacketSize];
  bool complete = false;
  // The first seven bytes of a candidate whose check is wrong release nothing and report no
  // packet.
  for (size_t i = 0; i + 1 < candidate.size(); ++i) {
    EXPECT_EQ(splitter.Step(candidate[i], passed, &complete), 0) << i;
    EXPECT_FALSE(complete);
  }
  // The eighth byte shows the check fails, and all eight bytes are released at once, in their
  // original order.
  ASSERT_EQ(splitter.Step(candidate.back(), passed, &complete), 8);
  EXPECT_EQ(Bytes(passed, passed + 8), candidate);
}

// The chunks a port happens to deliver change nothing: every row, and all
// of them run together, come out the same in any chunking.
TEST(StatusSplitter, ChunksDoNotMatter) {
  Bytes all;
  // Rows run together, so bytes one row leaves held (row 8 keeps three) join the start of the next
  // row.
  for (const Row &row : kRows) all.insert(all.end(), row.input.begin(), row.input.end());
  Bytes noise = morvane::testing_support::Pattern(600, 7);
  all.insert(all.end(), noise.begin(), noise.end());
  // The byte-by-byte run is the reference. The chunked runs include one-byte chunks and a single
  // Split call over everything.
  const Outcome reference = ByteByByte(all);
  for (const std::vector<size_t> &sizes : std::vector<std::vector<size_t>>{
           {1}, {2}, {3}, {7}, {8}, {9}, {64}, {5, 1, 13}, {all.size()}}) {
    const Outcome out = InChunks(all, sizes);
    EXPECT_EQ(out.events, reference.events) << "chunk " << sizes[0];
    EXPECT_EQ(out.held, reference.held);
  }
  for (size_t i = 0; i < std::size(kRows); ++i)
    EXPECT_EQ(InChunks(kRows[i].input, {3}).events, kRows[i].events) << "row " << i;
}
