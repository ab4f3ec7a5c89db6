/*
 * Serves one simulated chip boot loader on a pseudo-terminal. The kind in the configuration picks
 * a chip object at construction. start() loads that chip's flash, opens a pseudo-terminal link on
 * it and hands this single link to an event loop. stop() or the destructor drops the loop. Kind
 * names and kinds map both ways through one table.
 */
#include "morvane_sim/chip_simulator.h"

#include "core/event_loop_posix.h"
#include "isp/isp_chip.h"
#include "isp/isp_link_posix.h"
#include "isp/isp_lpc.h"
#include "isp/isp_n32g020.h"
#include "isp/isp_yc3121.h"

namespace mvsim {

namespace {

struct KindName {
  ChipKind kind;
  const char *name;
};

constexpr KindName kKindNames[] = {
    {ChipKind::Lpc, "lpc"}, {ChipKind::Yc3121, "yc3121"}, {ChipKind::N32g020, "n32g020"}};

// ChipKind::None yields no chip, and later calls check for that: start() and save_flash() fail
// with "no chip chosen", and state() returns a default ChipState.
std::unique_ptr<IspChip> make_chip(const ChipConfig &config) {
  switch (config.kind) {
    case ChipKind::Lpc: return std::make_unique<LpcChip>(config);
    case ChipKind::Yc3121: return std::make_unique<Yc3121Chip>(config);
    case ChipKind::N32g020: return std::make_unique<N32g020Chip>(config);
    case ChipKind::None: break;
  }
  return nullptr;
}

}  // namespace

ChipKind chip_kind(const std::string &name) {
  for (const KindName &k : kKindNames)
    if (name == k.name) return k.kind;
  return ChipKind::None;
}

std::string chip_name(ChipKind kind) {
  for (const KindName &k : kKindNames)
    if (kind == k.kind) return k.name;
  return "none";
}

ChipSimulator::ChipSimulator(ChipConfig config)
    : config_(std::move(config)), chip_(make_chip(config_)) {}

ChipSimulator::~ChipSimulator() { stop(); }

bool ChipSimulator::start(std::string *error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A live loop means an earlier start() succeeded, so a second call is refused instead of opening
  // a second pseudo-terminal.
  if (loop_) {
    if (error) *error = "already running";
    return false;
  }
  if (!chip_) {
    if (error) *error = "no chip chosen";
    return false;
  }
  // The flash is loaded before the link opens, so a bad flash file fails start() with nothing
  // opened and loop_ still empty.
  if (!chip_->load_flash(error)) return false;
  auto link = IspLink_posix::open(*chip_, error);
  if (!link) return false;
  pty_path_ = link->slave_path();
  std::vector<std::unique_ptr<Link>> links;
  links.push_back(std::move(link));
  loop_ = EventLoop::start(std::move(links), error);
  return loop_ != nullptr;
}

void ChipSimulator::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  loop_.reset();
}

std::string ChipSimulator::pty_path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pty_path_;
}

std::string ChipSimulator::listening_line() const {
  return "morvane-sim: listening pty " + pty_path() + " (" + chip_name(config_.kind) + " chip)";
}

ChipState ChipSimulator::state() const { return chip_ ? chip_->state() : ChipState(); }

bool ChipSimulator::save_flash(const std::string &path, std::string *error) const {
  if (!chip_) {
    if (error) *error = "no chip chosen";
    return false;
  }
  return chip_->save_flash(path, error);
}

}  // namespace mvsim
