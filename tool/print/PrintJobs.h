// morvane-print's jobs, one row each: the name and arguments on the command
// line, the help, what the arguments mean, and the SDK calls that run it.
#pragma once

#include <morvane.h>

#include <string>
#include <vector>

struct PrintEncoding;
struct PrintJob;

// The job options in force where a job stands on the command line: each
// holds for every job after it until given again.
struct PrintSettings {
  const PrintEncoding *encoding = nullptr;  // null: the text's bytes as given
  int imageWidth = 0;                       // 0: the picture's own
  int imageMethod = 2;                      // error diffusion
  int imageCompression = 0;
  // Barcode settings, sent only once given (-1 before).
  int barHeight = -1;
  int barWidth = -1;
  int barText = -1;
  int qrSize = 6;   // dots per module: about 0.75 mm at 203 dpi
  int qrLevel = 2;  // M
};

struct PrintCall {
  const PrintJob *job = nullptr;
  std::vector<std::string> arguments;
  PrintSettings settings;
  // What the arguments came to: the barcode's symbology (GS k m), the
  // lines to feed.
  int number = 0;
  bool code128Auto = false;
  std::u16string wideText;
};

struct PrintJob {
  const char *name;
  const char *arguments;  // after the name in the help; a word per argument
  const char *help;       // its help lines, '\n' between them
  size_t argumentCount;
  // Waits for the printer's answer: not on a port that only writes.
  bool needsReplies;
  // Checks the arguments against the settings and fills the rest of the
  // call; false with a message.
  bool (*prepare)(PrintCall *call, std::string *error);
  // Runs on the open port (timeout in ms for a job that waits for the
  // printer); false when it failed, with the reason when the port cannot
  // tell it.
  bool (*run)(MV_HANDLE handle, const PrintCall &call, unsigned int timeout, std::string *problem);
};

// Null when no job has that name.
const PrintJob *findPrintJob(const std::string &name);

// The help's lines for the jobs, in table order.
std::string printJobsHelp();

// The symbology names barcode takes, in help order.
std::vector<std::string> printSymbologyNames();
