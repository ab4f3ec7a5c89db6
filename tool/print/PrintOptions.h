// morvane-print's command line: one port, then jobs in the order they run,
// each with the job options given before it.
#pragma once

#include "PrintJobs.h"
#include "PrintPort.h"

#include <string>
#include <vector>

struct PrintRequest {
  PrintPort port;
  // Connect and write time-out, and the wait for a status answer.
  unsigned int timeout = 5000;
  bool reset = true;    // ESC @ before the first job
  bool confirm = true;  // a status round trip after the last
  std::vector<PrintCall> calls;
};

enum class PrintParse { Run, Help, Version, Error };

// Parses arguments (without the program name). Error leaves a message.
PrintParse parsePrintArguments(const std::vector<std::string> &arguments, PrintRequest *request,
                               std::string *error);

std::string printHelpText();
