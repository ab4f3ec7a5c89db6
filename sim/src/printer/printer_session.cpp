/*
 * Plays a receipt printer on a link. Each received chunk is counted and may prompt a basic status.
 * Its bytes go through the command reader while there is paper and pile up in waiting_ once the
 * paper is out. The counters are reported afterwards. Every reply goes through put, which queues
 * it behind any held tail of a split status packet so output keeps its order. run_timers handles
 * cut requests, replays waiting bytes when paper returns, releases held tails that are due and
 * sends periodic basic status; next_timer returns the earliest of these deadlines.
 */
#include "printer/printer_session.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace mvsim {

namespace {

// A split status packet: its first bytes now, the rest this much later.
constexpr auto kSplitGap = std::chrono::milliseconds(20);
// Bytes of a status packet sent at once; the other five of its eight follow kSplitGap later.
constexpr size_t kSplitAt = 3;
constexpr auto kPaperLook = std::chrono::milliseconds(20);

// Set in the basic status error byte, on top of the configured error bits, while the paper is out.
constexpr uint8_t kPaperOutError = 0x01;
// With the paper out: offline (bit 3) in the printer status, stopped by the
// paper end (bit 5) in the offline status, paper end (bits 5 and 6) at the
// roll sensor.
constexpr std::array<uint8_t, 4> kPaperOutRtStatus = {0x1A, 0x32, 0x12, 0x72};

// The 32-bit process id lies little-endian at bytes 7 to 10, so only an 11-byte GS ( H is
// answered.
constexpr size_t kProcessIdAt = 7;
constexpr size_t kPrintResultSize = kProcessIdAt + 4;

// Keeps the earlier of the two deadlines: an empty candidate changes nothing, and an empty
// deadline takes the candidate.
void lower(std::optional<Clock::time_point> &deadline,
           const std::optional<Clock::time_point> &candidate) {
  if (candidate && (!deadline || *candidate < *deadline)) deadline = candidate;
}

}  // namespace

// cuts_seen_ starts at the printer's current count, so cut requests made before this session never
// trigger cut_now.
PrinterSession::PrinterSession(Device &device, Printer &printer, const FaultConfig &faults,
                               LinkOutput &output)
    : Session(device, faults, output),
      printer_(printer),
      reader_(*this),
      behaviour_(printer.behaviour()),
      cuts_seen_(printer.cut_requests()) {
  // Without a paper folder paper_ stays null, and every drawing hook below is skipped.
  if (printer.paper().out_dir.empty()) return;
  paper_ = std::make_unique<PaperPrinter>(
      printer.paper().width, [&printer](const Bitmap &sheet) { printer.save_sheet(sheet); },
      [](const std::string &message) {
        std::fprintf(stderr, "morvane-sim: printer: %s\n", message.c_str());
      });
}

// Reporting stops until the host sends again, and any pending status deadline and held packet
// tails are dropped.
void PrinterSession::restart() {
  Session::restart();
  reader_.reset();
  reporting_ = false;
  next_status_.reset();
  held_.clear();
}

// Order matters: behaviour is refreshed first so the status reflects the current state, and
// printed_ is cleared so the printed counter goes out only when this chunk held a line feed.
void PrinterSession::consume(const uint8_t *data, size_t size) {
  behaviour_ = printer_.behaviour();
  printer_.count([size](PrinterCounters &c) { c.bytes_received += size; });
  reporting_ = true;
  report_basic_status(now_);
  printed_ = false;
  read(data, size);
  send_counters();
}

// Once anything is waiting, every new byte waits behind it, so bytes keep their order.
void PrinterSession::read(const uint8_t *data, size_t size) {
  const size_t printed = waiting_.empty() ? print_while_paper(data, size) : 0;
  if (printed != size) wait(data + printed, size - printed);
}

// holding() is checked before each byte, and paper_out is reread only after a line feed, so paper
// runs out at line ends. For example, with ten bytes and the paper running out at a line feed at
// index 4, the loop stops and returns 5.
size_t PrinterSession::print_while_paper(const uint8_t *data, size_t size) {
  size_t i = 0;
  for (; i < size && !holding(); ++i) {
    reader_.feed(data + i, 1);
    if (data[i] == '\n') behaviour_.paper_out = printer_.behaviour().paper_out;
  }
  return i;
}

// Only paper that ran out holds the job; a paper end reported by request
// (--paper-end) changes the answers alone.
bool PrinterSession::holding() const {
  // out_after_lines of zero means the paper never runs out by itself.
  return behaviour_.paper_out && printer_.paper().out_after_lines != 0;
}

// Only DLE EOT with n from 1 to 4 gets an answer here, each answered and counted once.
void PrinterSession::wait(const uint8_t *data, size_t size) {
  for (size_t i = 0; i + 2 < size; ++i)
    if (data[i] == 0x10 && data[i + 1] == 0x04 && data[i + 2] >= 1 && data[i + 2] <= 4) {
      printer_.count([](PrinterCounters &c) { ++c.rt_queries; });
      reply({rt_status(data[i + 2])});
    }
  waiting_.insert(waiting_.end(), data, data + size);
}

// A session that has cut does nothing more. A new cut request cuts now and ends this round before
// the paper and status work.
void PrinterSession::run_timers(Clock::time_point now) {
  Session::run_timers(now);
  if (cut()) return;
  if (printer_.cut_requests() != cuts_seen_) {
    cuts_seen_ = printer_.cut_requests();
    cut_now();
    return;
  }
  behaviour_ = printer_.behaviour();
  if (!waiting_.empty() && !holding()) {
    // Paper again: what waited prints.
    const Bytes waited = std::move(waiting_);
    waiting_.clear();
    printed_ = false;
    // replaying_ keeps real-time queries from being answered a second time, since wait already
    // answered them.
    replaying_ = true;
    const size_t printed = print_while_paper(waited.data(), waited.size());
    replaying_ = false;
    waiting_.assign(waited.begin() + static_cast<std::ptrdiff_t>(printed), waited.end());
    send_counters();
  }
  // Tails are queued in time order, so the earliest due ones leave first; emit is used directly
  // because each is at the front.
  while (!held_.empty() && held_.front().first <= now) {
    const Bytes bytes = std::move(held_.front().second);
    held_.pop_front();
    emit(bytes, peer_, false);
  }
  report_basic_status(now);
}

// No timers after a cut. Otherwise the earliest of the base session's timer, the next basic
// status, the first held tail and the paper poll.
std::optional<Clock::time_point> PrinterSession::next_timer() const {
  if (cut()) return std::nullopt;
  std::optional<Clock::time_point> next = Session::next_timer();
  lower(next, next_status_);
  if (!held_.empty()) lower(next, held_.front().first);
  // Paper is loaded from another thread: look again soon.
  if (!waiting_.empty()) lower(next, Clock::now() + kPaperLook);
  return next;
}

// A zero interval or a host that has not sent yet disables the periodic status. With no deadline
// set, the first call sends at once.
void PrinterSession::report_basic_status(Clock::time_point now) {
  if (!reporting_ || behaviour_.status_interval_ms == 0) {
    next_status_.reset();
    return;
  }
  if (next_status_ && now < *next_status_) return;
  send_basic_status();
  next_status_ = now + std::chrono::milliseconds(behaviour_.status_interval_ms);
}

// Status and query commands are answered here; every other command goes to the paper printer.
void PrinterSession::on_command(const CommandForm &form, const Bytes &command) {
  switch (form.id) {
    case PrinterCommand::kRealTimeStatus: {
      const uint8_t n = command[2];
      // Bytes that waited for paper had theirs answered (and counted) when
      // they came.
      if (replaying_) break;
      printer_.count([](PrinterCounters &c) { ++c.rt_queries; });
      if (n >= 1 && n <= 4) reply({rt_status(n)});
      break;
    }
    case PrinterCommand::kClearBuffer:
      printer_.count([](PrinterCounters &c) { ++c.clear_buffer; });
      break;
    case PrinterCommand::kClearError:
      printer_.count([](PrinterCounters &c) { ++c.clear_error; });
      break;
    case PrinterCommand::kPrintResult: {
      if (command.size() != kPrintResultSize) break;
      const uint8_t *id = command.data() + kProcessIdAt;
      printer_.count([id](PrinterCounters &c) {
        // The four id bytes assembled least significant first.
        c.print_result_ids.push_back(static_cast<uint32_t>(id[0] | id[1] << 8 | id[2] << 16) |
                                     static_cast<uint32_t>(id[3]) << 24);
      });
      // Everything before the query is done at once: nothing is printed
      // here yet.
      if (behaviour_.answer_print_result && !behaviour_.paper_out)
        reply({0x37, 0x22, id[0], id[1], id[2], id[3], 0x00});
      break;
    }
    case PrinterCommand::kChallenge: {
      if (command.size() != kChallengeSize) break;
      printer_.count([&command](PrinterCounters &c) {
        ++c.challenges;
        c.last_challenge = command;
      });
      // With wrong_answer the CRC is off by one, wrapping at 16 bits (FFFF becomes 0000).
      const uint16_t answer =
          static_cast<uint16_t>(challenge_answer(command) + (behaviour_.wrong_answer ? 1 : 0));
      const auto &r = behaviour_.resolution;
      send_status(kChallengeAnswer, {static_cast<uint8_t>(answer >> 8),
                                     static_cast<uint8_t>(answer), r[2], r[0], r[1]});
      break;
    }
    case PrinterCommand::kTransmitStatus: answer_transmit_status(command[2]); break;
    case PrinterCommand::kPrinterId: answer_printer_id(command[2]); break;
    case PrinterCommand::kAutomaticStatus:
      // Any nonzero n enables it, and enabling sends one packet at once.
      automatic_status_ = command[2] != 0;
      if (automatic_status_) send_automatic_status();
      break;
    default:
      if (paper_) paper_->command(form, command);
  }
}

void PrinterSession::on_skipped(const CommandForm &form, size_t length) {
  if (paper_) paper_->skipped(form, length);
}

void PrinterSession::on_update_packet(const Bytes &packet) {
  feed_update(packet.data(), packet.size());
}

// The automatic status is sent only on the transition from paper to no paper at a line feed.
// Setting behaviour_.paper_out here makes holding() stop the reader on the next byte.
void PrinterSession::on_data(uint8_t byte) {
  if (paper_) paper_->data(byte);
  if (byte != '\n') return;
  const bool had_paper = !behaviour_.paper_out;
  printer_.feed_line();
  printed_ = true;
  if (had_paper && automatic_status_ && printer_.behaviour().paper_out) {
    behaviour_.paper_out = true;
    send_automatic_status();
  }
}

void PrinterSession::on_unknown(const Bytes &bytes) {
  printer_.count([](PrinterCounters &c) { ++c.unknown_commands; });
  if (paper_) paper_->unknown(bytes);
}

// GS r 1: the paper sensors (bits 2 and 3 paper end); GS r 2: the drawer.
void PrinterSession::answer_transmit_status(uint8_t n) {
  // Both the binary value and its ASCII digit are accepted (1 or 0x31).
  if (n == 1 || n == 0x31) reply({static_cast<uint8_t>(behaviour_.paper_out ? 0x0C : 0x00)});
  if (n == 2 || n == 0x32) reply({0x00});
}

// GS I n: 1 to 3 the model, type and version bytes; 65 to 69 a text in
// 5F ... 00.
void PrinterSession::answer_printer_id(uint8_t n) {
  // ASCII '1' to '3' map to 1 to 3, so 0x32 answers like 2.
  const uint8_t id = n >= 0x31 && n <= 0x33 ? n - 0x30 : n;
  switch (id) {
    case 1: reply({0x20}); return;
    case 2: reply({0x02}); return;  // an autocutter, no multi-byte font
    case 3: reply({0x10}); return;
    default: break;
  }
  const char *text = n == 65 ? "1.0" : n == 66 ? "MORVANE" : n == 67 ? "MORVANE-SIM"
                   : n == 68 ? "MVSIM-0001" : n == 69 ? "PC437" : nullptr;
  if (!text) return;
  // For n 65 this sends the five bytes 5F 31 2E 30 00.
  const std::string answer = std::string("_") + text + '\0';
  reply(Bytes(answer.begin(), answer.end()));
}

// GS a: four bytes, sent when enabled and when the paper runs out. The
// fixed bits (0x10 in the first byte, 0x0F in the last) mark the packet.
void PrinterSession::send_automatic_status() {
  const bool out = behaviour_.paper_out;
  reply({static_cast<uint8_t>(out ? 0x1C : 0x14), 0x00, static_cast<uint8_t>(out ? 0x0C : 0x00),
         0x0F});
}

// While a tail is held, new output takes the time of the last held item, so it leaves right after
// it.
void PrinterSession::put(const Bytes &bytes) {
  if (held_.empty())
    emit(bytes, peer_, false);
  else
    held_.emplace_back(held_.back().first, bytes);
}

// Byte by byte, so that with interleave_status a basic status packet follows every reply byte.
void PrinterSession::reply(const Bytes &bytes) {
  for (uint8_t b : bytes) {
    put({b});
    if (behaviour_.interleave_status) send_basic_status();
  }
}

// A muted session sends nothing; with status packets off, only the challenge answer goes out.
// malformed_status flips the check byte.
void PrinterSession::send_status(uint8_t type, const StatusData &data) {
  if (muted() || (!behaviour_.status_packets && type != kChallengeAnswer)) return;
  Bytes packet = status_packet(type, data);
  if (behaviour_.malformed_status) packet.back() ^= 0xFF;
  printer_.count([type](PrinterCounters &c) {
    ++c.status_packets_sent;
    if (type == kBasicStatus) ++c.basic_status_sent;
  });
  if (!behaviour_.split_status) {
    put(packet);
    return;
  }
  // Taken before put, because put may append to held_. The tail is due kSplitGap after the latest
  // held item, or after now_.
  const Clock::time_point after = held_.empty() ? now_ : held_.back().first;
  put(Bytes(packet.begin(), packet.begin() + kSplitAt));
  held_.emplace_back(after + kSplitGap, Bytes(packet.begin() + kSplitAt, packet.end()));
}

void PrinterSession::send_basic_status() {
  const uint8_t error = behaviour_.error_status | (behaviour_.paper_out ? kPaperOutError : 0);
  const uint16_t level = behaviour_.status_level;
  send_status(kBasicStatus, {0, behaviour_.info_status, error, static_cast<uint8_t>(level >> 8),
                             static_cast<uint8_t>(level)});
}

// Printed count little-endian, sent only after a line feed; received count big-endian, sent
// always.
void PrinterSession::send_counters() {
  uint64_t received = 0, printed = 0;
  printer_.count([&](PrinterCounters &c) {
    received = c.bytes_received;
    printed = c.lines_printed;
  });
  if (printed_)
    send_status(kPrintedCount,
                {static_cast<uint8_t>(printed), static_cast<uint8_t>(printed >> 8),
                 static_cast<uint8_t>(printed >> 16), static_cast<uint8_t>(printed >> 24), 0});
  send_status(kReceivedCount,
              {static_cast<uint8_t>(received >> 24), static_cast<uint8_t>(received >> 16),
               static_cast<uint8_t>(received >> 8), static_cast<uint8_t>(received), 0});
}

// n must be 1 to 4; both callers check it before calling.
uint8_t PrinterSession::rt_status(uint8_t n) const {
  return (behaviour_.paper_out ? kPaperOutRtStatus : behaviour_.rt_status)[n - 1];
}

}  // namespace mvsim
