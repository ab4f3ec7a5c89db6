// A link that plays a receipt printer: the command stream goes through the
// command reader, the update packets in it to the device as on any link.
// Once the host has sent something, the printer reports its state in status
// packets mixed into what it sends: basic status at the configured
// interval, the received counter after every chunk, the printed counter
// after line feeds. A new client starts the conversation afresh. With a
// paper folder, what it prints is drawn on paper too.
#pragma once

#include "paper/paper_printer.h"
#include "printer/printer.h"
#include "printer/printer_command_reader.h"
#include "printer/printer_status.h"
#include "update/session.h"

#include <deque>
#include <memory>

namespace mvsim {

class PrinterSession : public Session, private CommandReader::Handler {
 public:
  PrinterSession(Device &device, Printer &printer, const FaultConfig &faults, LinkOutput &output);

  void run_timers(Clock::time_point now) override;
  std::optional<Clock::time_point> next_timer() const override;
  void restart() override;
  void host_left() override { restart(); }

 private:
  void consume(const uint8_t *data, size_t size) override;
  bool muted() const override { return behaviour_.silent; }

  void on_command(const CommandForm &form, const Bytes &command) override;
  void on_skipped(const CommandForm &form, size_t length) override;
  void on_update_packet(const Bytes &packet) override;
  void on_data(uint8_t byte) override;
  void on_unknown(const Bytes &bytes) override;

  // Bytes to the command reader while there is paper; the rest waits.
  void read(const uint8_t *data, size_t size);
  // Feeds the reader until the paper runs out; how many bytes it took.
  size_t print_while_paper(const uint8_t *data, size_t size);
  bool holding() const;
  // Keeps bytes while the paper is out; real-time status queries among
  // them are answered at once, out of the receive buffer, as a printer
  // does (and not again when they print).
  void wait(const uint8_t *data, size_t size);
  void answer_transmit_status(uint8_t n);
  void answer_printer_id(uint8_t n);
  void send_automatic_status();
  // Printer output, in order: what comes while the tail of a split status
  // packet waits goes out after it.
  void put(const Bytes &bytes);
  void reply(const Bytes &bytes);
  void send_status(uint8_t type, const StatusData &data);
  void send_basic_status();
  // Basic status when it is due.
  void report_basic_status(Clock::time_point now);
  void send_counters();
  uint8_t rt_status(uint8_t n) const;

  Printer &printer_;
  CommandReader reader_;
  // Read afresh at every chunk and timer.
  PrinterBehaviour behaviour_;
  bool reporting_ = false;
  std::optional<Clock::time_point> next_status_;
  std::deque<std::pair<Clock::time_point, Bytes>> held_;
  bool printed_ = false;  // a line feed in the chunk being read
  uint64_t cuts_seen_;
  Bytes waiting_;  // received while the paper is out
  bool replaying_ = false;  // printing what waited
  bool automatic_status_ = false;  // GS a
  // Null unless sheets go to a folder: drawing costs nothing then.
  std::unique_ptr<PaperPrinter> paper_;
};

}  // namespace mvsim
