// morvane-print's jobs, one row each: the name and arguments on the command
// line, the help, what the arguments mean, and the SDK calls that run it.
#pragma once

#include <morvane.h>

#include <cstdint>
#include <string>
#include <vector>

struct PrintCodepage;
struct PrintEncoding;
struct PrintJob;

// The job options in force where a job stands on the command line: each
// holds for every job after it until given again.
struct PrintSettings {
  const PrintEncoding *encoding = nullptr;  // null: the text's bytes as given
  // The code page of the last codepage job: text is converted to it.
  const PrintCodepage *codepage = nullptr;
  int imageWidth = 0;    // 0: the picture's own
  int paperWidth = 576;  // dots: 80 mm paper
  bool fit = true;       // pictures wider than the paper shrink
  int imageMethod = 2;   // error diffusion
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
  // lines to feed, the alignment, ...; a second number where there is one.
  int number = 0;
  int second = 0;
  bool code128Auto = false;
  // Text lines: as the printer takes them, or as wide text for an encoding.
  std::vector<std::string> lines;
  std::vector<std::u16string> wideLines;
  // A picture's raster, made before anything is sent.
  std::vector<uint8_t> raster;
};

// What a job's run learns besides success.
struct PrintRun {
  unsigned int timeout;   // ms, for a job that waits for the printer
  std::string problem;    // the reason when the port cannot tell it
  bool notReady = false;  // the printer answered that it cannot print
};

struct PrintJob {
  const char *name;
  const char *arguments;  // after the name in the help; a word per argument
  const char *help;       // its help lines, '\n' between them
  size_t argumentCount;
  // One more argument may follow when it is none of the jobs' names.
  bool optionalArgument;
  // Waits for the printer's answer: not on a port that only writes.
  bool needsReplies;
  // Checks the arguments against the settings and fills the rest of the
  // call, where the job stands on the command line; a job that changes
  // how later jobs run changes settings. False with a message.
  bool (*prepare)(PrintCall *call, PrintSettings *settings, std::string *error);
  // Runs on the open port; false when it failed.
  bool (*run)(MV_HANDLE handle, const PrintCall &call, PrintRun *run);
};

// Null when no job has that name.
const PrintJob *findPrintJob(const std::string &name);

// The help's lines for the jobs, in table order.
std::string printJobsHelp();

// The symbology names barcode takes, in help order.
std::vector<std::string> printSymbologyNames();
