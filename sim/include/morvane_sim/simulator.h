// morvane-sim: a printer that speaks the update protocol over UDP, TCP and a
// pseudo-terminal, and with printer.enabled a receipt printer on TCP and the
// pseudo-terminal. Tests run it in-process:
//
//     mvsim::SimConfig config;
//     config.udp.enabled = true;
//     config.udp.port = 0;             // any free port
//     mvsim::Simulator sim(config);
//     std::string error;
//     if (!sim.start(&error)) ...
//     ... talk to 127.0.0.1:sim.udp_port() ...
//     sim.stop();
//
// Everything here may be called from any thread while the simulator runs.
#pragma once

#include "morvane_sim/simulator_config.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mvsim {

class Device;
class EventLoop;
class Printer;

class Simulator {
 public:
  explicit Simulator(SimConfig config);
  ~Simulator();
  Simulator(const Simulator &) = delete;
  Simulator &operator=(const Simulator &) = delete;

  // Loads the flash file, opens every enabled transport and starts the
  // event thread. False with a message when anything fails.
  bool start(std::string *error = nullptr);
  // Stops the event thread and closes the transports; the device state
  // stays readable. Does not save the flash.
  void stop();
  bool running() const;

  // Valid after a successful start.
  uint16_t udp_port() const;
  uint16_t tcp_port() const;
  std::string pty_path() const;
  // "morvane-sim: listening udp 127.0.0.1:5100 tcp ... pty /dev/pts/7"
  std::string listening_line() const;

  // Current device line rate of the pseudo-terminal.
  uint32_t line_rate() const;

  std::vector<uint8_t> flash() const;
  std::vector<uint8_t> flash(size_t address, size_t size) const;
  void fill_flash(size_t address, const std::vector<uint8_t> &bytes);
  // Writes the flash image to `path`, or to the configured flash file.
  bool save_flash(const std::string &path = std::string(), std::string *error = nullptr) const;

  std::vector<uint8_t> program() const;
  // True after the end packet of a program update.
  bool program_complete() const;

  // Data of the most recent request with this command (for 0x0060, 0x0061,
  // 0x0064 and the like, which get no reply); empty when none came.
  std::vector<uint8_t> last_data(uint16_t command) const;

  Counters counters() const;
  void reset_counters();

  void set_boot_answer(bool enabled);

  PrinterBehaviour printer_behaviour() const;
  // Takes effect at once, on every printer link.
  void set_printer_behaviour(const PrinterBehaviour &behaviour);
  PrinterCounters printer_counters() const;
  // Paper in again: what waited is printed, the status is clear of paper
  // end, and the paper runs out again after PaperConfig::out_after_lines
  // more lines.
  void load_paper();
  // Cuts every printer link now, as a pulled cable would; a cut link stays
  // cut.
  void cut_printer_links();

 private:
  void wake();

  const SimConfig config_;
  const std::unique_ptr<Device> device_;
  const std::unique_ptr<Printer> printer_;
  mutable std::mutex mutex_;  // guards what start() and stop() change
  std::unique_ptr<EventLoop> loop_;
  uint16_t udp_port_ = 0;
  uint16_t tcp_port_ = 0;
  std::string pty_path_;
  std::string listening_line_;
};

}  // namespace mvsim
