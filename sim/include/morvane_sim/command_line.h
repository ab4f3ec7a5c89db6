// Command line of the morvane-sim executable.
#pragma once

#include "morvane_sim/chip_simulator.h"
#include "morvane_sim/netprinter.h"
#include "morvane_sim/simulator.h"

#include <string>
#include <vector>

namespace mvsim {

struct CommandLine {
  SimConfig config;
  NetPrinterConfig netprinter;
  // With a kind, the pseudo-terminal plays that chip instead of a printer.
  ChipConfig chip;
  bool help = false;
  bool version = false;
};

// `args` excludes the program name. With no transport option and no
// network printer, UDP on 127.0.0.1:5100 is served. False with a message on a bad option.
bool parse_command_line(const std::vector<std::string> &args, CommandLine &out, std::string &error);

std::string usage_text();

}  // namespace mvsim
