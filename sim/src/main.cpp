// morvane-sim: the simulator as a program for scripts and manual tests.
#include "morvane_sim/chip_simulator.h"
#include "morvane_sim/command_line.h"
#include "morvane_sim/netprinter.h"
#include "morvane_sim/simulator.h"

#include <csignal>
#include <cstdio>
#include <type_traits>

namespace {

// Works for either simulator type; returns true when the flash was written, otherwise prints the
// error on stderr and returns false.
template <typename Sim>
bool save(const Sim &sim) {
  std::string error;
  if (sim.save_flash(std::string(), &error)) return true;
  std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
  return false;
}

// Runs until SIGINT or SIGTERM; SIGUSR1 saves, SIGUSR2 loads the printer's
// paper.
template <typename Sim>
int wait_for_end(Sim &sim, bool has_file, sigset_t &signals) {
  // The loop continues only while sigwait succeeds with SIGUSR1 or SIGUSR2; SIGINT, SIGTERM or a
  // failed sigwait ends it and leads to stop.
  int signal = 0;
  while (sigwait(&signals, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
    if (signal == SIGUSR1 && has_file) save(sim);
    // Because of if constexpr, load_paper is compiled only for the Simulator instantiation, so
    // other Sim types need not provide it.
    if constexpr (std::is_same_v<Sim, mvsim::Simulator>) {
      if (signal == SIGUSR2) sim.load_paper();
    }
  }
  sim.stop();
  // Exits 1 only when a flash file is set and the final save fails.
  return !has_file || save(sim) ? 0 : 1;
}

// The flush makes the line visible right away to a script reading stdout through a pipe.
void print_listening(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  mvsim::CommandLine command_line;
  std::string error;
  if (!mvsim::parse_command_line(std::vector<std::string>(argv + 1, argv + argc), command_line,
                                 error)) {
    std::fprintf(stderr, "morvane-sim: %s\nTry 'morvane-sim --help' for more information.\n",
                 error.c_str());
    // Command-line errors exit with 2, which keeps them apart from start failures, which exit with
    // 1.
    return 2;
  }
  if (command_line.help) {
    std::fputs(mvsim::usage_text().c_str(), stdout);
    return 0;
  }
  if (command_line.version) {
    std::puts("morvane-sim 1.0");
    return 0;
  }

  // Blocked before any thread starts, so only sigwait() below sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  // Threads created after this point inherit the blocked mask.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const bool has_file = !command_line.config.device.flash_file.empty();
  // A chip simulation runs on its own: neither the update links nor the network printer are
  // started.
  if (command_line.chip.kind != mvsim::ChipKind::None) {
    mvsim::ChipSimulator chip(command_line.chip);
    if (!chip.start(&error)) {
      std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
      return 1;
    }
    print_listening(chip.listening_line());
    return wait_for_end(chip, has_file, signals);
  }

  const mvsim::SimConfig &c = command_line.config;
  const bool serves_updates = c.udp.enabled || c.tcp.enabled || c.pty.enabled;
  mvsim::Simulator sim(command_line.config);
  mvsim::NetPrinter netprinter(command_line.netprinter);
  // Short-circuit order: the printer is started only if the simulator started or was not needed,
  // so error holds the message of whichever failed.
  if ((serves_updates && !sim.start(&error)) ||
      (command_line.netprinter.enabled && !netprinter.start(&error))) {
    std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
    return 1;
  }
  std::string line = serves_updates ? sim.listening_line() : "morvane-sim: listening";
  if (command_line.netprinter.enabled) line += " " + netprinter.description();
  print_listening(line);
  return wait_for_end(sim, has_file, signals);
}
