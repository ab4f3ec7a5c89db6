// morvane-sim: the simulator as a program for scripts and manual tests.
#include "morvane_sim/chip_simulator.h"
#include "morvane_sim/command_line.h"
#include "morvane_sim/simulator.h"

#include <csignal>
#include <cstdio>

namespace {

template <typename Sim>
bool save(const Sim &sim) {
  std::string error;
  if (sim.save_flash(std::string(), &error)) return true;
  std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
  return false;
}

// Runs a printer or a chip until SIGINT or SIGTERM; SIGUSR1 saves.
template <typename Sim>
int serve(Sim &sim, bool has_file, sigset_t &signals) {
  std::string error;
  if (!sim.start(&error)) {
    std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", sim.listening_line().c_str());
  std::fflush(stdout);

  int signal = 0;
  while (sigwait(&signals, &signal) == 0 && signal == SIGUSR1) {
    if (has_file) save(sim);
  }
  sim.stop();
  return !has_file || save(sim) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  mvsim::CommandLine command_line;
  std::string error;
  if (!mvsim::parse_command_line(std::vector<std::string>(argv + 1, argv + argc), command_line,
                                 error)) {
    std::fprintf(stderr, "morvane-sim: %s\nTry 'morvane-sim --help' for more information.\n",
                 error.c_str());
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
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const bool has_file = !command_line.config.device.flash_file.empty();
  if (command_line.chip.kind != mvsim::ChipKind::None) {
    mvsim::ChipSimulator chip(command_line.chip);
    return serve(chip, has_file, signals);
  }
  mvsim::Simulator sim(command_line.config);
  return serve(sim, has_file, signals);
}
