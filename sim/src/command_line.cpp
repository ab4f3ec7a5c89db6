/*
 * Turns the executable's arguments into a CommandLine record. Every option is a row of one static
 * table that pairs a name and an argument kind with a function parsing the value into the record.
 * parse_command_line walks the arguments, looks up each one, takes its value from "=" or the next
 * argument and applies it to a fresh record. Once every argument is applied, it checks
 * combinations of options and fills in the default transport. Small parsers for numbers, sizes,
 * probabilities, endpoints, MAC addresses and status bytes back the table rows.
 */
#include "morvane_sim/command_line.h"

#include "core/fault_injector.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>

namespace mvsim {

namespace {

// strtoull with base 0 accepts decimal, "0x" hex and leading-zero octal: "0x10" gives 16, "010"
// gives 8. A leading sign is refused because strtoull would quietly negate "-1" into a huge value.
// On failure `value` is left as it was.
bool parse_unsigned(const std::string &text, uint64_t max, uint64_t &value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // errno is cleared so that only an ERANGE from this call fails it, e.g. a number past 2^64.
  errno = 0;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // *end != '\0' refuses trailing text ("12abc" stops at 'a'), and v > max enforces the caller's
  // bound.
  if (errno != 0 || *end != '\0' || v > max) return false;
  value = v;
  return true;
}

// "8M", "512K", "4096", "0x800000"
bool parse_size(std::string text, uint64_t &value) {
  // A K/k or M/m suffix sets a multiplier and is removed. Example "8M": unit 1048576, text "8",
  // bound kMaxFlash / unit = 1024, value 8 becomes 8388608. Dividing the bound before multiplying
  // keeps the product at most 2^30, so it cannot overflow. "0x800000" has no suffix, so unit is 1
  // and the bound is 2^30.
  uint64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k'))
    unit = 1024;
  else if (!text.empty() && (text.back() == 'M' || text.back() == 'm'))
    unit = 1024 * 1024;
  if (unit != 1) text.pop_back();
  constexpr uint64_t kMaxFlash = 1u << 30;  // 1024M, as the help says: all of it is held in memory
  // A size of zero is refused in every form, "0K" included.
  if (!parse_unsigned(text, kMaxFlash / unit, value) || value == 0) return false;
  value *= unit;
  return true;
}

// strtod takes the whole text. Emptiness is tested separately, because on "" strtod leaves end at
// the terminating zero and would pass the end check.
bool parse_probability(const std::string &text, double &value) {
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The negated range test also refuses NaN, since every comparison with NaN is false.
  if (text.empty() || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
  value = v;
  return true;
}

// "[ADDR:]PORT"
bool parse_endpoint(const std::string &text, SocketConfig &socket) {
  // The socket is enabled even for an empty value, which keeps the address and port already in
  // `socket`. These are the SocketConfig defaults, or port 9100 when --printer set it just before.
  socket.enabled = true;
  if (text.empty()) return true;
  const size_t colon = text.rfind(':');
  std::string port = text;
  if (colon != std::string::npos) {
    socket.address = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  uint64_t value = 0;
  if (socket.address.empty() || !parse_unsigned(port, 0xFFFF, value)) return false;
  socket.port = static_cast<uint16_t>(value);
  return true;
}

// "02-4D-56-00-00-01" or with ':'
bool parse_mac(const std::string &text, std::array<uint8_t, 6> &mac) {
  // Exactly 17 characters: six hex pairs at offsets 0, 3, ..., 15. Each of the first five pairs is
  // followed by '-' or ':', and the two kinds may be mixed. The last pair ends the string, so it
  // has no separator check.
  if (text.size() != 17) return false;
  for (size_t i = 0; i < 6; ++i) {
    const std::string pair = text.substr(i * 3, 2);
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1])) ||
        (i < 5 && text[i * 3 + 2] != '-' && text[i * 3 + 2] != ':'))
      return false;
    // stoul cannot throw here, because both characters were just checked to be hex digits.
    mac[i] = static_cast<uint8_t>(std::stoul(pair, nullptr, 16));
  }
  return true;
}

// "B1,B2,B3,B4": the four real-time status bytes.
bool parse_status_bytes(const std::string &text, std::array<uint8_t, 4> &bytes) {
  // Exactly four values separated by commas, each 0 to 255 through parse_unsigned, so "0x12" is
  // accepted.
  size_t from = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t comma = text.find(',', from);
    // A comma must follow each of the first three values and none may follow the fourth. "1,2,3"
    // fails at the third value for lack of a comma, and "1,2,3,4,5" fails at the fourth because a
    // comma is found.
    if ((comma == std::string::npos) != (i + 1 == bytes.size())) return false;
    uint64_t value = 0;
    // On the last value, comma is npos, so comma - from is huge and substr takes the rest of the
    // text.
    if (!parse_unsigned(text.substr(from, comma - from), 0xFF, value)) return false;
    bytes[i] = static_cast<uint8_t>(value);
    from = comma + 1;
  }
  return true;
}

// Default TCP port of --printer. It is kept only when that option gets no value, because a lone
// address without a colon is parsed as a port and refused.
constexpr uint16_t kPrinterPort = 9100;

using Apply = std::function<bool(CommandLine &, const std::string &)>;

// The argument kind decides where the value comes from. kNone refuses "=value", kRequired takes
// "=value" or the next argument, and kOptional takes only "=value", otherwise passing an empty
// string. `allowed` is appended to the error message when apply refuses a value.
struct Option {
  const char *name;
  enum Argument { kNone, kRequired, kOptional } argument;
  Apply apply;
  const char *allowed = nullptr;  // named when a value is refused
};

// Each takes a function naming the configuration field to set.
template <typename T, typename Field>
Apply integer(Field field, uint64_t min, uint64_t max) {
  // The closure copies the field accessor. A value is accepted only within [min, max] and is then
  // narrowed to T, with max chosen to fit T. For example, --refusals=0 fails because its min is 1.
  return [=](CommandLine &c, const std::string &v) {
    uint64_t n = 0;
    if (!parse_unsigned(v, max, n) || n < min) return false;
    field(c) = static_cast<T>(n);
    return true;
  };
}

// Every fault of a reply is an option named as its row, taking its probability.
std::vector<Option> with_reply_faults(std::vector<Option> table) {
  // Appends one kRequired row per kReplyFaults entry, named after the row. The row's pointer to a
  // FaultConfig probability member is copied into the lambda, which parses straight into that
  // member.
  for (const ReplyFaultRow &row : kReplyFaults) {
    double FaultConfig::*field = row.probability;
    table.push_back({row.name, Option::kRequired, [field](CommandLine &c, const std::string &v) {
                       return parse_probability(v, c.config.faults.*field);
                     }});
  }
  return table;
}

template <typename Field>
Apply text(Field field, bool allow_empty) {
  // allow_empty false makes an empty value an error, e.g. "--flash=". The value is stored either
  // way, but a refused value aborts parsing and the record is thrown away.
  return [=](CommandLine &c, const std::string &v) {
    field(c) = v;
    return allow_empty || !v.empty();
  };
}

template <typename Field>
Apply flag(Field field, bool value) {
  // kNone options receive an empty value, which is ignored. The stored value is fixed: true to
  // switch something on, false for the --no-... options that switch a default off.
  return [=](CommandLine &c, const std::string &) {
    field(c) = value;
    return true;
  };
}

const std::vector<Option> &options() {
  using C = CommandLine;
  // A function-local static, so the table is built once on the first call. Lookup scans it in
  // order and keeps the last row whose name matches.
  static const std::vector<Option> table = with_reply_faults({
      {"help", Option::kNone, flag([](C &c) -> bool & { return c.help; }, true)},
      {"version", Option::kNone, flag([](C &c) -> bool & { return c.version; }, true)},
      {"udp", Option::kOptional,
       [](C &c, const std::string &v) { return parse_endpoint(v, c.config.udp); }},
      {"tcp", Option::kOptional,
       [](C &c, const std::string &v) { return parse_endpoint(v, c.config.tcp); }},
      {"pty", Option::kNone, flag([](C &c) -> bool & { return c.config.pty.enabled; }, true)},
      {"baud", Option::kRequired,
       [](C &c, const std::string &v) {
         uint64_t n = 0;
         if (!parse_unsigned(v, UINT32_MAX, n) || n == 0) return false;
         // One --baud sets both the pseudo-terminal's rate and the chip's rate. Zero is refused.
         c.config.pty.baud = c.chip.baud = static_cast<uint32_t>(n);
         return true;
       }},
      {"line-rate", Option::kNone,
       flag([](C &c) -> bool & { return c.config.pty.emulate_line_rate; }, true)},
      {"flash", Option::kRequired,
       text([](C &c) -> std::string & { return c.config.device.flash_file; }, false)},
      {"flash-size", Option::kRequired,
       [](C &c, const std::string &v) {
         uint64_t size = 0;
         if (!parse_size(v, size)) return false;
         c.config.device.flash_size = size;
         return true;
       }},
      {"device-text", Option::kRequired,
       text([](C &c) -> std::string & { return c.config.device.device_text; }, true)},
      {"packet-size", Option::kRequired,
       integer<uint32_t>([](C &c) -> uint32_t & { return c.config.device.packet_size; }, 0,
                         0xFFFF)},
      {"battery-text", Option::kRequired,
       text([](C &c) -> std::string & { return c.config.device.battery_text; }, true)},
      {"serial", Option::kRequired,
       text([](C &c) -> std::string & { return c.config.device.serial_text; }, true)},
      {"program-out", Option::kRequired,
       text([](C &c) -> std::string & { return c.config.device.program_out; }, false)},
      {"no-boot-answer", Option::kNone,
       flag([](C &c) -> bool & { return c.config.device.boot_answer; }, false)},
      {"seed", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.config.faults.seed; }, 0, UINT64_MAX)},
      {"delay-ms", Option::kRequired,
       integer<uint32_t>([](C &c) -> uint32_t & { return c.config.faults.delay_ms; }, 0, 600000)},
      {"cut-after-sent", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.config.faults.cut_after_sent; }, 0,
                         UINT64_MAX)},
      {"cut-after-received", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.config.faults.cut_after_received; }, 0,
                         UINT64_MAX)},
      {"corrupt-write", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.config.faults.corrupt_write; }, 0,
                         UINT64_MAX)},
      // The network printer.
      {"netprinter", Option::kOptional,
       [](C &c, const std::string &v) {
         // Without a value the default listen address is kept.
         c.netprinter.enabled = true;
         if (!v.empty()) c.netprinter.address = v;
         return true;
       }},
      {"net-mac", Option::kRequired,
       [](C &c, const std::string &v) { return parse_mac(v, c.netprinter.mac); }},
      {"net-name", Option::kRequired,
       text([](C &c) -> std::string & { return c.netprinter.name; }, true)},
      {"net-wrong-mac", Option::kNone,
       flag([](C &c) -> bool & { return c.netprinter.wrong_mac; }, true)},
      {"net-malformed", Option::kNone,
       flag([](C &c) -> bool & { return c.netprinter.malformed; }, true)},
      {"net-flood", Option::kRequired,
       integer<uint32_t>([](C &c) -> uint32_t & { return c.netprinter.flood; }, 0, 10000)},
      {"net-silent", Option::kNone,
       flag([](C &c) -> bool & { return c.netprinter.silent; }, true)},
      {"airkiss-answer", Option::kRequired,
       integer<uint32_t>([](C &c) -> uint32_t & { return c.netprinter.airkiss_answer; }, 0,
                         10000)},
      {"chip", Option::kRequired,
       [](C &c, const std::string &v) {
         // Any name missing from the kind table maps to ChipKind::None and is refused, "none"
         // included.
         c.chip.kind = chip_kind(v);
         return c.chip.kind != ChipKind::None;
       }},
      {"part-id", Option::kRequired,
       integer<uint32_t>([](C &c) -> uint32_t & { return c.chip.lpc_part_id; }, 0, UINT32_MAX)},
      {"sync-length", Option::kRequired,
       integer<uint16_t>([](C &c) -> uint16_t & { return c.chip.yc3121_sync_length; }, 0,
                         0xFFFF)},
      {"application", Option::kNone,
       flag([](C &c) -> bool & { return c.chip.n32g020_application; }, true)},
      {"silent-after", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.chip.faults.silent_after; }, 0,
                         UINT64_MAX)},
      {"garble", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.chip.faults.garble; }, 0, UINT64_MAX)},
      {"refuse", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.chip.faults.refuse; }, 0, UINT64_MAX)},
      {"refusals", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.chip.faults.refusals; }, 1,
                         UINT64_MAX)},
      {"refuse-code", Option::kRequired,
       integer<uint32_t>([](C &c) -> uint32_t & { return c.chip.faults.refuse_code; }, 0,
                         0xFFFF)},
      {"stray", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.chip.faults.stray; }, 0, UINT64_MAX)},
      {"split-answers", Option::kNone,
       flag([](C &c) -> bool & { return c.chip.faults.split_answers; }, true)},
      {"printer", Option::kOptional,
       [](C &c, const std::string &v) {
         c.config.printer.enabled = true;
         c.config.tcp.port = kPrinterPort;
         return parse_endpoint(v, c.config.tcp);
       }},
      {"status-interval", Option::kRequired,
       integer<uint32_t>(
           [](C &c) -> uint32_t & { return c.config.printer.behaviour.status_interval_ms; }, 0,
           600000)},
      {"status-level", Option::kRequired,
       integer<uint16_t>([](C &c) -> uint16_t & { return c.config.printer.behaviour.status_level; },
                         0, 0xFFFF)},
      {"rt-status", Option::kRequired,
       [](C &c, const std::string &v) {
         return parse_status_bytes(v, c.config.printer.behaviour.rt_status);
       }},
      {"no-print-result", Option::kNone,
       flag([](C &c) -> bool & { return c.config.printer.behaviour.answer_print_result; }, false)},
      {"wrong-answer", Option::kNone,
       flag([](C &c) -> bool & { return c.config.printer.behaviour.wrong_answer; }, true)},
      {"silent", Option::kNone,
       flag([](C &c) -> bool & { return c.config.printer.behaviour.silent; }, true)},
      {"malformed-status", Option::kNone,
       flag([](C &c) -> bool & { return c.config.printer.behaviour.malformed_status; }, true)},
      {"split-status", Option::kNone,
       flag([](C &c) -> bool & { return c.config.printer.behaviour.split_status; }, true)},
      {"interleave-status", Option::kNone,
       flag([](C &c) -> bool & { return c.config.printer.behaviour.interleave_status; }, true)},
      {"paper-end", Option::kNone,
       flag([](C &c) -> bool & { return c.config.printer.behaviour.paper_out; }, true)},
      {"no-status-packets", Option::kNone,
       flag([](C &c) -> bool & { return c.config.printer.behaviour.status_packets; }, false)},
      {"paper-out-after", Option::kRequired,
       integer<uint64_t>([](C &c) -> uint64_t & { return c.config.printer.paper.out_after_lines; },
                         1, UINT64_MAX)},
      {"paper-width", Option::kRequired,
       [](C &c, const std::string &v) {
         uint64_t dots = 0;
         // The bound of 832 turns away larger numbers, and only the three widths pass after it.
         // "--paper-width=600" reports "bad value '600' for '--paper-width': 384, 576 or 832".
         if (!parse_unsigned(v, 832, dots) || (dots != 384 && dots != 576 && dots != 832))
           return false;
         c.config.printer.paper.width = static_cast<int>(dots);
         return true;
       },
       "384, 576 or 832"},
      {"paper-out", Option::kRequired,
       [](C &c, const std::string &v) {
         // Writing sheets also turns on their announcement on standard output. An empty directory
         // is refused.
         c.config.printer.paper.out_dir = v;
         c.config.printer.paper.announce = true;
         return !v.empty();
       }},
  });
  return table;
}

}  // namespace

bool parse_command_line(const std::vector<std::string> &args, CommandLine &out,
                        std::string &error) {
  // Options apply to a fresh record, and `out` is assigned only at the end, so a failure leaves
  // the caller's record unchanged.
  CommandLine result;
  std::set<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    // "-h" is the only short form. Any other argument without a leading "--" fails just below.
    std::string name = args[i] == "-h" ? "--help" : args[i];
    if (name.compare(0, 2, "--") != 0) {
      error = "unexpected argument '" + args[i] + "'";
      return false;
    }
    name.erase(0, 2);
    std::string value;
    // The value starts after the first '=', so "--device-text=a=b" gives "a=b". "--udp=" counts as
    // a value that is empty.
    const size_t eq = name.find('=');
    const bool has_value = eq != std::string::npos;
    if (has_value) {
      value = name.substr(eq + 1);
      name.erase(eq);
    }
    const Option *option = nullptr;
    for (const Option &o : options())
      if (name == o.name) option = &o;
    if (!option) {
      error = "unknown option '" + args[i] + "'";
      return false;
    }
    if (option->argument == Option::kNone && has_value) {
      error = "option '--" + name + "' takes no value";
      return false;
    }
    // Without '=' the next argument is taken as the value whatever it looks like: "--flash --pty"
    // sets the flash file to "--pty".
    if (option->argument == Option::kRequired && !has_value) {
      if (i + 1 == args.size()) {
        error = "option '--" + name + "' needs a value";
        return false;
      }
      value = args[++i];
    }
    if (!option->apply(result, value)) {
      error = "bad value '" + value + "' for '--" + name + "'";
      if (option->allowed != nullptr) error += std::string(": ") + option->allowed;
      return false;
    }
    // Names are recorded only after they apply, for the checks below. A repeated option applies
    // each time, so a later value overwrites a plain field.
    given.insert(name);
  }
  // Both options write config.tcp, so together the second would silently override the first.
  if (given.count("printer") != 0 && given.count("tcp") != 0) {
    error = "'--printer' and '--tcp' both set the TCP port";
    return false;
  }
  // These checks run after the loop, so an option's position relative to --printer does not
  // matter.
  if ((given.count("paper-out") != 0 || given.count("paper-width") != 0) &&
      !result.config.printer.enabled) {
    error = "'--paper-out' and '--paper-width' need --printer";
    return false;
  }
  // A chip owns the pseudo-terminal. The pseudo-terminal is switched on, and --flash, wherever it
  // appeared, becomes the chip's flash file.
  if (result.chip.kind != ChipKind::None) {
    if (result.config.udp.enabled || result.config.tcp.enabled) {
      error = "a chip is served on a pseudo-terminal only: no --udp or --tcp";
      return false;
    }
    result.config.pty.enabled = true;
    result.chip.flash_file = result.config.device.flash_file;
  }
  // Only when no transport is enabled. --printer enables TCP and so counts as one, while
  // --netprinter alone suppresses the UDP default.
  if (!result.config.udp.enabled && !result.config.tcp.enabled && !result.config.pty.enabled &&
      !result.netprinter.enabled)
    result.config.udp.enabled = true;
  out = result;
  return true;
}

// Returned verbatim from a raw string literal, so its text and layout are exactly what --help
// prints.
std::string usage_text() {
  return R"(Usage: morvane-sim [OPTION]...
Play a printer that answers the update protocol over UDP, TCP and a
pseudo-terminal, keeping a flash image and a program area in memory, and,
with --printer, a receipt printer on TCP and the pseudo-terminal.
The first line on standard output names every place it listens, e.g.
  morvane-sim: listening udp 127.0.0.1:5100 pty /dev/pts/7
  morvane-sim: listening printer tcp 127.0.0.1:9100 printer pty /dev/pts/7

Transports (UDP on 127.0.0.1:5100 when none is given, nor --printer):
      --udp[=[ADDR:]PORT]   serve UDP, replying to each sender
                            (default 127.0.0.1:5100; port 0 picks a free one)
      --tcp[=[ADDR:]PORT]   serve TCP, one client at a time
                            (default 127.0.0.1:5100; port 0 picks a free one)
      --pty                 create a pseudo-terminal for the host to open
      --baud=RATE           device line rate of the pseudo-terminal in bit/s
                            (default 115200); command 0x002B changes it
      --line-rate           pace pseudo-terminal bytes at 10 bit times each
                            at the device line rate, both ways (default off)

Device:
      --flash=FILE          flash image: loaded at start when it exists, saved
                            back on exit and on SIGUSR1 (default: none, kept
                            in memory only); FILE is a regular file or a new
                            one, in a folder where FILE.tmp can be created:
                            a save writes FILE.tmp and renames it to FILE
      --flash-size=SIZE     flash size in bytes, K and M suffixes allowed,
                            at most 1024M (default 8M); erased flash reads
                            0xFF; a larger --flash image is refused
      --device-text=TEXT    reply to command 0x0020 (default "MORVANE-SIM V1.0")
      --packet-size=N       append " PaketSize:N" to the device text
                            (default 0: not appended)
      --battery-text=TEXT   reply to query 0x003F/0x56 (default "BAT:85")
      --serial=TEXT         reply to query 0x003F/0x4E (default "MVSIM-0001")
      --program-out=FILE    write the program bytes here when a program update
                            ends (0x002F with 0xFFFFFFFF) (default: none)
      --no-boot-answer      do not answer a lone "a" with "a", as a device
                            past its boot loader (default: answer)

Faults, decided per reply, each by its own seeded generator (default: none):
      --seed=N              generator seed (default 1)
      --drop=P              probability of dropping a reply
      --corrupt=P           probability of inverting one byte of a reply
      --duplicate=P         probability of sending a reply twice
      --delay=P             probability of sending a reply late ...
      --delay-ms=MS         ... by this many milliseconds (default 0)
      --reorder=P           probability of holding a reply back until the
                            next one has gone
      --cut-after-sent=N    cut the link once N bytes were sent (0: never)
      --cut-after-received=N
                            cut the link once N bytes were received (0: never)
                            A cut UDP link stops answering, a TCP link closes
                            its connection and refuses new ones, a
                            pseudo-terminal closes (the host sees a hang-up).
      --corrupt-write=N     store the data of the Nth flash write packet
                            (counted from 1) with its first byte inverted,
                            acknowledged as usual (0: never)

Network printer (inside a network namespace: it answers broadcasts):
      --netprinter[=ADDR]   answer discovery and configuration on UDP 3289,
                            firmware discovery on UDP 22222 and wireless
                            provisioning on UDP 10000, on ADDR (default
                            0.0.0.0, which broadcasts reach); replies go to
                            each sender. Set-address mode 80 08 means
                            automatic (the address stays), 00 0C the
                            addresses given; replies then leave from the new
                            address (as root). Alone, it serves no update
                            protocol.
      --net-mac=MAC         its MAC (default 02-4D-56-00-00-01)
      --net-name=NAME       its name, at most 127 bytes (default MVSIM-NET)
      --net-wrong-mac       replies carry another MAC; nothing changes
      --net-malformed       hostile replies in place of the good ones
      --net-flood=N         send every reply N times more (default 0)
      --net-silent          answer nothing
      --airkiss-answer=N    copies of the random byte sent back on UDP 10000
                            once provisioning is decoded (default 20)
Receipt printer:
      --printer[=[ADDR:]PORT]
                            play a receipt printer on TCP (default
                            127.0.0.1:9100; not with --tcp) and on the
                            pseudo-terminal of --pty; both still answer
                            update packets, UDP carries only those. For a USB
                            printer, link a usblp node of a fake sysfs tree
                            (MORVANE_SYSFS_ROOT, MORVANE_DEV_ROOT) to the
                            pseudo-terminal. Once the host has sent something
                            the printer mixes status packets (53 d1..d5 type
                            check) into its output: basic status (type 0),
                            the bytes received (type 3, after every chunk)
                            and the lines printed (type 2, after line feeds).
                            It answers 10 04 n with a status byte, the print
                            result query 1D 28 48 06 00 30 30 ID with
                            37 22 ID 00, and the handshake challenge with a
                            type-1 packet carrying CRC-16/CCITT-FALSE of its
                            four random bytes
      --status-interval=MS  basic status packet interval (default 1000; 0:
                            none)
      --status-level=N      status level in the basic status (default 2; the
                            SDK's handshake wants at least 2)
      --rt-status=B1,B2,B3,B4
                            answers to 10 04 1 to 4 (default 0x12 each)
      --no-print-result     leave print result queries unanswered
      --wrong-answer        answer the handshake challenge wrongly
      --silent              send nothing at all
      --malformed-status    send status packets with a wrong check byte
      --split-status        send each status packet in two writes, 20 ms apart
      --interleave-status   send a basic status packet after every reply byte
      --paper-end           report the paper out (offline, paper end, error
                            bit 0) and leave print results unanswered
      --no-status-packets   send no status packets (the handshake's answer
                            aside): a generic ESC/POS client reads one-byte
                            answers to DLE EOT, GS r, GS I
      --paper-out-after=LINES
                            run out of paper after so many line feeds: stop
                            printing, keep what comes, report paper end;
                            SIGUSR2 loads paper again
      --paper-width=DOTS    paper width: 384, 576 (default) or 832 dots
      --paper-out=DIR       print on paper: draw every command the SDK sends
                            and the ESC/POS of common receipt printers
                            (text in single-byte mode and in the multi-byte
                            encoding of ESC 9 n: 0 GBK, 1 UTF-8, 3 BIG5,
                            4 SHIFT-JIS, 5 EUC-KR; pictures, barcodes, QR
                            codes, page and label mode) and write every sheet
                            a cut, a page print or a label copy ends to
                            DIR/sheet-0001.png, DIR/sheet-0002.png, ...,
                            each announced on standard output as
                            "sheet: PATH". Commands it cannot draw are named
                            once on standard error and skipped by their length

  -h, --help                show this help and exit
      --version             show the version and exit

Replies use head 0xFE to requests with head 0xFF and 0xAE to 0xAF, otherwise
the request's head. Requests with a wrong check byte are not answered.
A read (0x002C) past the end of flash gets an empty reply; a write or program
packet that does not fit gets none.

A bare chip instead of a printer, on the pseudo-terminal (its flash in --flash):
      --chip=KIND           lpc, yc3121 or n32g020: that chip's serial boot
                            loader. Its line rate is --baud, else the chip's
                            own (yc3121 921600, n32g020 115200; an lpc takes
                            the host's rate at its "?"); bytes sent at a rate
                            the receiver does not listen at arrive as 0xFF
      --part-id=ID          lpc: the part identifier answered to "J"
                            (default 0x25013F37, an LPC1758); the memory is
                            that part's when known (LPC1752, LPC1758,
                            LPC1114/301, LPC2103, LPC2368), else an LPC1758's
      --sync-length=N       yc3121: the length its synchronisation reply
                            announces (default 4)
      --application         n32g020: a board whose application firmware runs
                            first at 9600 baud, answers the communication
                            test and enters the boot loader on the jump packet
Chip faults, N counted from 1 over the requests the chip is sent (0: never):
      --silent-after=N      answer N requests, then nothing at all
      --garble=N            answer request N with its first byte inverted
      --refuse=N            refuse request N (an lpc answers a sum line with
                            RESEND) ...
      --refusals=COUNT      ... and the COUNT - 1 after it (default 1) ...
      --refuse-code=CODE    ... with this lpc return code, yc3121 status byte
                            or n32g020 status word (default 1, 1, 0x6A80)
      --stray=N             send a stray byte (0xAA for a yc3121, else 0xFF)
                            before the answer to request N
      --split-answers       send every answer in two writes 20 ms apart

Signals: SIGINT and SIGTERM save the flash file and exit; SIGUSR1 saves it.
Exit status: 0 on a normal exit, 1 when a transport or file fails (the flash
file is checked at start), 2 on a bad command line.

Examples:
  morvane-sim --udp=0.0.0.0:5100 --packet-size=1024
  morvane-sim --pty --baud=9600 --line-rate --flash=flash.bin --flash-size=16M
  morvane-sim --tcp=127.0.0.1:0 --drop=0.1 --reorder=0.05 --seed=7
  ip netns exec printers morvane-sim --netprinter --net-name=Kitchen
  morvane-sim --chip=lpc --flash=lpc.bin --part-id=0x0004FF11
  morvane-sim --printer --pty --status-interval=500
  morvane-sim --printer --paper-width=384 --paper-out=/tmp/paper
)";
}

}  // namespace mvsim
