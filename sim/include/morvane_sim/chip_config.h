// A bare chip's configuration, faults and state: plain records that the
// facade (chip_simulator.h) and the parts below it share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mvsim {

enum class ChipKind { None, Lpc, Yc3121, N32g020 };

// Requests are counted from 1 over all a chip is sent: LPC lines that get an
// answer ("?" included, data lines not, their sum lines yes), YC3121 frames
// and synchronisation bursts, N32G020 commands and update packets. 0 is never.
struct ChipFaults {
  uint64_t silent_after = 0;  // answer this many requests, then nothing at all
  uint64_t garble = 0;        // the answer to this request goes out with its first byte inverted
  uint64_t refuse = 0;        // this request is refused instead of done,
  uint64_t refusals = 1;      // and so many in a row from it, ...
  // ... with this LPC return code (RESEND for a sum line), YC3121 status
  // byte or N32G020 status word; 0: 1, 1 and 6A 80.
  uint32_t refuse_code = 0;
  uint64_t stray = 0;  // a stray byte goes out before the answer to this request
  // Every answer goes out in two writes 20 ms apart.
  bool split_answers = false;
};

struct ChipConfig {
  ChipKind kind = ChipKind::None;
  // The boot loader's line rate; 0: the chip's own (YC3121 921600, N32G020
  // 115200). An LPC chip takes the host's rate at synchronisation. Bytes
  // sent at another rate than the receiver's arrive as 0xFF.
  uint32_t baud = 0;
  // Loaded at start when it exists; save_flash() writes it.
  std::string flash_file;
  // The LPC part identifier answered to "J"; the memory is that part's
  // when the simulator knows it (LPC1752, LPC1758, LPC1114/301, LPC2103,
  // LPC2368), else an LPC1758's.
  uint32_t lpc_part_id = 0x25013F37;
  // What the YC3121 synchronisation reply announces in its length field.
  uint16_t yc3121_sync_length = 4;
  // An N32G020 board whose application firmware runs first, at 9600 baud,
  // and enters the boot loader on the jump packet.
  bool n32g020_application = false;
  ChipFaults faults;
};

struct ChipState {
  uint32_t flash_base = 0;
  std::vector<uint8_t> flash;
  uint32_t line_rate = 0;  // the chip's, 0 before an LPC synchronises
  // The host's line settings when it last sent.
  uint32_t host_rate = 0;
  int host_stop_bits = 0;
  uint64_t requests = 0;
  uint64_t garbled_bytes = 0;  // heard at a rate other than the chip's
  // The requests as text, in order: LPC command lines, "sync" and
  // "step N" for a YC3121, command names and packets for an N32G020.
  std::vector<std::string> trace;
  // The boot loader handed over to the code in flash ("G" of an LPC, step 5
  // of a YC3121, the reset after the download flag of an N32G020).
  bool started = false;
  uint32_t start_address = 0;  // LPC
  char start_mode = 0;         // LPC: 'T' or 'A'
  bool valid_code = false;     // LPC: the vector words summed to zero at "G"
  bool in_boot_loader = true;  // N32G020: false while the application runs
};

}  // namespace mvsim
