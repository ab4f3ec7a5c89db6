/*
 * Owns the simulated device and printer and runs the links that reach them on an event loop. start
 * opens each enabled transport, hands the links to EventLoop::start and records their ports, path
 * and a listening line; stop drops the loop. A mutex guards the loop pointer and those recorded
 * values, so other threads can read them or wake the loop while it runs. Flash, program, counters
 * and printer state go straight to the Device and Printer, which the sessions made by the
 * factories share with these calls.
 */
#include "morvane_sim/simulator.h"

#include "update/device.h"
#include "core/event_loop_posix.h"
#include "printer/printer.h"
#include "printer/printer_session.h"
#include "links/pty_link_posix.h"
#include "links/tcp_link_posix.h"
#include "links/udp_link_posix.h"

namespace mvsim {

Simulator::Simulator(SimConfig config)
    : config_(std::move(config)),
      device_(new Device(config_.device, config_.faults.corrupt_write)),
      printer_(new Printer(config_.printer)) {}

// The destructor body runs before any member is destroyed, so the loop is stopped while the device
// and printer its sessions were given still exist.
Simulator::~Simulator() { stop(); }

bool Simulator::start(std::string *error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second start while the loop runs fails, and the recorded ports, path and line stay as they
  // were.
  if (loop_) {
    if (error) *error = "already running";
    return false;
  }
  if (!config_.udp.enabled && !config_.tcp.enabled && !config_.pty.enabled) {
    if (error) *error = "no transport enabled";
    return false;
  }
  // The flash image is read before any link opens, so a bad file leaves no socket behind.
  if (!device_->load_flash(error)) return false;

  const SessionFactory update = [this](LinkOutput &output) {
    return std::make_unique<Session>(*device_, config_.faults, output);
  };
  const SessionFactory printer = [this](LinkOutput &output) {
    return std::make_unique<PrinterSession>(*device_, *printer_, config_.faults, output);
  };
  // UDP carries the update protocol alone; TCP and the pseudo-terminal are
  // the printer's ports when it plays one.
  const SessionFactory &stream = config_.printer.enabled ? printer : update;
  const std::string stream_role = config_.printer.enabled ? "printer " : "";

  std::vector<std::unique_ptr<Link>> links;
  std::string line = "morvane-sim: listening";
  // Takes a link that opened, or fails for one that did not.
  const auto add = [&](auto link, const std::string &role, auto note) {
    // A null link means open failed; its error stays as open wrote it and start returns false, and
    // the links opened so far are destroyed with the local vector.
    if (!link) return false;
    note(*link);
    line += " " + role + link->description();
    links.push_back(std::move(link));
    return true;
  };
  // Cleared first, so a transport that is off reports port 0 or an empty path.
  udp_port_ = 0;
  tcp_port_ = 0;
  pty_path_.clear();
  if (config_.udp.enabled && !add(UdpLink_posix::open(config_.udp, update, error), "",
                                  [this](UdpLink_posix &l) { udp_port_ = l.port(); }))
    return false;
  if (config_.tcp.enabled && !add(TcpLink_posix::open(config_.tcp, stream, error), stream_role,
                                  [this](TcpLink_posix &l) { tcp_port_ = l.port(); }))
    return false;
  if (config_.pty.enabled &&
      !add(PtyLink_posix::open(config_.pty, *device_, stream, error), stream_role,
           [this](PtyLink_posix &l) { pty_path_ = l.slave_path(); }))
    return false;

  // The loop takes the links; the listening line is kept only once it has started.
  loop_ = EventLoop::start(std::move(links), error);
  if (!loop_) return false;
  listening_line_ = line;
  return true;
}

void Simulator::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  loop_.reset();
}

bool Simulator::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loop_ != nullptr;
}

uint16_t Simulator::udp_port() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return udp_port_;
}

uint16_t Simulator::tcp_port() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tcp_port_;
}

std::string Simulator::pty_path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pty_path_;
}

std::string Simulator::listening_line() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listening_line_;
}

uint32_t Simulator::line_rate() const { return device_->line_rate(); }

std::vector<uint8_t> Simulator::flash() const { return device_->flash(0, device_->flash_size()); }

std::vector<uint8_t> Simulator::flash(size_t address, size_t size) const {
  return device_->flash(address, size);
}

void Simulator::fill_flash(size_t address, const std::vector<uint8_t> &bytes) {
  device_->fill_flash(address, bytes);
}

bool Simulator::save_flash(const std::string &path, std::string *error) const {
  return device_->save_flash(path, error);
}

std::vector<uint8_t> Simulator::program() const { return device_->program(); }

bool Simulator::program_complete() const { return device_->program_complete(); }

std::vector<uint8_t> Simulator::last_data(uint16_t command) const {
  return device_->last_data(command);
}

Counters Simulator::counters() const { return device_->counters(); }

void Simulator::reset_counters() { device_->reset_counters(); }

void Simulator::set_boot_answer(bool enabled) { device_->set_boot_answer(enabled); }

PrinterBehaviour Simulator::printer_behaviour() const { return printer_->behaviour(); }

void Simulator::set_printer_behaviour(const PrinterBehaviour &behaviour) {
  printer_->set_behaviour(behaviour);
  // Printer changes are made from the caller's thread, so the loop is woken to act on them.
  wake();
}

PrinterCounters Simulator::printer_counters() const { return printer_->counters(); }

void Simulator::load_paper() {
  printer_->load_paper();
  wake();
}

void Simulator::cut_printer_links() {
  printer_->request_cut();
  wake();
}

void Simulator::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  // With no running loop there is nothing to wake, and the call does nothing.
  if (loop_) loop_->wake();
}

}  // namespace mvsim
