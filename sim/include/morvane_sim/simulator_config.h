// The simulator's configuration and counters: plain records that the
// facade (simulator.h) and the parts below it share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mvsim {

struct SocketConfig {
  bool enabled = false;
  std::string address = "127.0.0.1";  // IPv4 listen address
  uint16_t port = 5100;               // 0 picks a free port
};

struct PtyConfig {
  bool enabled = false;
  // Device line rate in bit/s; follows command 0x002B.
  uint32_t baud = 115200;
  // Pace bytes at 10 bit times each in both directions.
  bool emulate_line_rate = false;
};

struct DeviceConfig {
  size_t flash_size = 8u << 20;
  // Loaded at start when it exists; start() fails when it could not be
  // saved. save_flash() writes a temporary file beside it and renames it.
  std::string flash_file;
  std::string device_text = "MORVANE-SIM V1.0";
  // Non-zero: " PaketSize:<n>" is appended to the device text.
  uint32_t packet_size = 0;
  std::string battery_text = "BAT:85";
  std::string serial_text = "MVSIM-0001";
  // Answer a lone "a" with "a", as a boot loader waiting at start-up does.
  bool boot_answer = true;
  // Written with the program bytes when a program update ends.
  std::string program_out;
  // Program bytes beyond this offset are refused (no acknowledgement).
  size_t program_capacity = 16u << 20;
};

// Probabilities are per reply, in [0, 1]. Each fault decides with its own
// generator, seeded per transport with `seed` and the fault's name, so a run
// with the same requests makes the same decisions, whatever other faults
// are on.
struct FaultConfig {
  uint64_t seed = 1;
  double drop = 0;
  double corrupt = 0;    // one byte of the reply inverted
  double duplicate = 0;  // the reply sent twice
  double delay = 0;      // the reply sent delay_ms later
  uint32_t delay_ms = 0;
  double reorder = 0;  // the reply held back and sent after the next one
  // Non-zero: the link is cut once this many bytes were sent (the reply
  // crossing the limit is truncated) or received.
  uint64_t cut_after_sent = 0;
  uint64_t cut_after_received = 0;
  // Non-zero: the device stores the data of its Nth flash write packet
  // (counted from 1 over all links) with the first byte inverted, and
  // acknowledges it as usual: a flash that took a write badly.
  uint64_t corrupt_write = 0;
};

// How the receipt printer behaves; it may change while the simulator runs
// (Simulator::set_printer_behaviour).
struct PrinterBehaviour {
  // Basic status packets (type 0) this often, the first once the host has
  // sent something; 0: none.
  uint32_t status_interval_ms = 1000;
  uint16_t status_level = 2;  // d4 d5 of the basic status
  uint8_t error_status = 0;   // d3
  uint8_t info_status = 0;    // d2
  // Answers to the real-time status queries 10 04 1 to 4.
  std::array<uint8_t, 4> rt_status = {0x12, 0x12, 0x12, 0x12};
  // r1, r2 (dots per inch, big-endian) and r3 (dots per millimetre), sent
  // with the handshake answer.
  std::array<uint8_t, 3> resolution = {0x00, 0xCB, 8};
  bool answer_print_result = true;
  bool wrong_answer = false;      // the challenge's answer is off by one
  bool silent = false;            // nothing at all is sent
  bool malformed_status = false;  // status packets with a wrong check byte
  bool split_status = false;      // each status packet in two writes, 20 ms apart
  // A basic status packet after every byte of a reply.
  bool interleave_status = false;
  // Paper out: offline and paper-end bits in the real-time status, error
  // bit 0 in the basic status, and print results go unanswered.
  bool paper_out = false;
  // False: no status packets at all (the handshake's answer aside), so a
  // generic ESC/POS client reads one-byte replies.
  bool status_packets = true;
};

// The paper the receipt printer prints on.
struct PaperConfig {
  // Dots across: 384 (58 mm), 576 (80 mm) or 832 (112 mm paper).
  int width = 576;
  // Non-empty: what is printed is drawn, and every sheet (ended by a cut, a
  // page print or a label copy) is written here as sheet-0001.png,
  // sheet-0002.png, ...
  std::string out_dir;
  // Each sheet is announced on standard output: "sheet: PATH".
  bool announce = false;
  // Non-zero: the paper runs out once this many lines were fed (over all
  // links): printing stops, what comes is kept, the status reports paper
  // end, until Simulator::load_paper().
  uint64_t out_after_lines = 0;
};

struct PrinterConfig {
  // The TCP and pseudo-terminal links play a receipt printer: they read a
  // printer command stream, which may hold update packets too.
  bool enabled = false;
  PrinterBehaviour behaviour;
  PaperConfig paper;
};

struct SimConfig {
  SocketConfig udp;
  SocketConfig tcp;
  PtyConfig pty;
  DeviceConfig device;
  FaultConfig faults;
  PrinterConfig printer;
};

// What the receipt printer was asked and what it sent, over all its links.
struct PrinterCounters {
  uint64_t bytes_received = 0;             // the printer stream, update packets included
  uint64_t lines_printed = 0;              // line feeds in the data
  uint64_t rt_queries = 0;                 // 10 04 n, each n counted
  std::vector<uint32_t> print_result_ids;  // process IDs in the order asked
  uint64_t challenges = 0;
  std::vector<uint8_t> last_challenge;  // all 15 bytes
  uint64_t clear_buffer = 0;
  uint64_t clear_error = 0;
  uint64_t basic_status_sent = 0;  // type 0, malformed ones included
  uint64_t status_packets_sent = 0;
  std::vector<std::string> sheets;  // PNG files written, in order
  uint64_t unknown_commands = 0;    // bytes that begin no command the printer knows
};

struct Counters {
  std::map<uint16_t, uint64_t> packets;  // well-formed requests per command
  uint64_t bad_packets = 0;              // header or data check wrong
  uint64_t refused = 0;                  // well-formed, but out of range
  uint64_t replies_sent = 0;             // reply packets put on the link
  uint64_t replies_dropped = 0;
  uint64_t replies_corrupted = 0;
  uint64_t replies_duplicated = 0;
  uint64_t replies_delayed = 0;
  uint64_t replies_reordered = 0;
  uint64_t boot_answers = 0;
  uint64_t bytes_received = 0;
  uint64_t bytes_sent = 0;
  uint64_t links_cut = 0;
  uint64_t writes_corrupted = 0;

  uint64_t packets_of(uint16_t command) const;
};

}  // namespace mvsim
