/*
 * Runs the simulated network printer. The constructor seeds shared memory from the config. start
 * opens the three-socket link and hands it to a new event loop, and stop resets that loop. state()
 * returns a locked copy of memory_, whether or not the loop runs.
 */
#include "morvane_sim/netprinter.h"

#include "core/event_loop_posix.h"
#include "netprinter/netprinter_link_posix.h"
#include "netprinter/netprinter_memory.h"

namespace mvsim {

namespace {

NetPrinterState initial_state(const NetPrinterConfig &config) {
  NetPrinterState state;
  state.mac = config.mac;
  // Names are capped at 127 bytes, the same limit that apply and the replies use.
  state.name = config.name.substr(0, 127);
  return state;
}

}  // namespace

NetPrinter::NetPrinter(NetPrinterConfig config)
    : config_(std::move(config)), memory_(new NetPrinterMemory(initial_state(config_))) {}

NetPrinter::~NetPrinter() { stop(); }

bool NetPrinter::start(std::string *error) {
  // A second start while a loop exists fails, and the running loop is kept.
  if (loop_) {
    if (error) *error = "already running";
    return false;
  }
  auto link = NetPrinterLink_posix::open(config_, *memory_, error);
  if (!link) return false;
  std::vector<std::unique_ptr<Link>> links;
  links.push_back(std::move(link));
  loop_ = EventLoop::start(std::move(links), error);
  return loop_ != nullptr;
}

void NetPrinter::stop() { loop_.reset(); }

NetPrinterState NetPrinter::state() const { return memory_->snapshot(); }

std::string NetPrinter::description() const { return net::description(config_); }

}  // namespace mvsim
