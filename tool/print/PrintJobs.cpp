/*
 * Defines the command-line print jobs and carries them out through the SDK. Each PrintJob pairs a
 * prepare function with a run function. The prepare function checks the arguments and turns them
 * into a PrintCall (number, second, lines, wideLines, raster, code128Auto) before anything is
 * sent. The run function then issues the SDK calls on an open handle, treating any return other
 * than 1 as failure. prepareCodepage is the only prepare function that writes to the PrintSettings
 * it is given, switching later text to single-byte conversion. runImage and runStatus also report
 * timeouts and not-ready states through PrintRun.
 */
#include "PrintJobs.h"

#include "PrintBarcode.h"
#include "PrintEncoding.h"
#include "PrintPicture.h"
#include "PrintStatus.h"
#include "PrintValue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

// GS k m with m 65 to 73: the length-prefixed forms of the nine symbologies.
struct Symbology {
  const char *name;
  int m;
};
// prepareBarcode maps a name's index in printSymbologyNames back to this table, so both must list
// the same entries in the same order.
const Symbology kSymbologies[] = {
    {"upc-a", 65}, {"upc-e", 66},   {"ean-13", 67}, {"ean-8", 68},   {"code39", 69},
    {"itf", 70},   {"codabar", 71}, {"code93", 72}, {"code128", 73},
};
// Only the name code128 selects the SDK's automatic code-set call.
constexpr int kCode128 = 73;
// GS k's count byte.
constexpr size_t kMaxBarcodeData = 255;
// GS ( k's 16-bit length holds the data and three bytes of the function.
constexpr size_t kMaxQrData = 65532;
constexpr int kMaxFeedLines = 255;
// GS ! scales text 1 to 8 times each way.
constexpr int kMaxTextScale = 8;
// The quiet zone left of a barcode: ten narrow bars (the printer's narrow
// bar is 3 dots until --bar-width says otherwise); left of a QR code four
// modules.
constexpr int kDefaultBarWidth = 3;
// With the default narrow bar the left margin is 3 × 10 = 30 dots.
constexpr int kBarQuietBars = 10;
constexpr int kQrQuietModules = 4;
// ESC p m t1 t2: pin 2 is m 0, pin 5 m 1; the pulse on 100 ms, off 500 ms
// (units of 2 ms).
constexpr int kDrawerOn = 50;
constexpr int kDrawerOff = 250;
constexpr int kBeepMs = 200;

// The index in each list is the value sent: left 0, center 1, right 2; off 0, on 1, thick 2; pin
// "2" gives m 0 and "5" gives m 1.
const std::vector<std::string> kAlignments = {"left", "center", "right"};
const std::vector<std::string> kSwitch = {"off", "on"};
const std::vector<std::string> kUnderlines = {"off", "on", "thick"};
const std::vector<std::string> kDrawerPins = {"2", "5"};

// Used by jobs that take no arguments.
bool prepareNothing(PrintCall *, PrintSettings *, std::string *) { return true; }

// One argument out of names: its index in number.
bool prepareChoice(PrintCall *call, const std::vector<std::string> &names, std::string *error) {
  // A name not in the list leaves number negative and produces an error that lists the allowed
  // names.
  call->number = findPrintName(call->arguments[0], names);
  if (call->number >= 0) return true;
  *error = "bad value '" + call->arguments[0] + "' for " + call->job->name + " (" +
           printNameList(names) + ")";
  return false;
}

// The lines of TEXT, of standard input ("-") or of a file ("@FILE").
bool textLines(const std::string &argument, std::vector<std::string> *lines, std::string *error) {
  const bool fromInput = argument == "-";
  // A lone "@" is not a file reference and is printed as text.
  const bool fromFile = argument.size() > 1 && argument[0] == '@';
  if (!fromInput && !fromFile) {
    lines->push_back(argument);
    return true;
  }
  std::ifstream file;
  if (fromFile) {
    // Binary mode keeps any CR, which the loop below removes so files with CRLF line ends print
    // the same as files with LF.
    file.open(argument.substr(1), std::ios::binary);
    if (!file) {
      *error = "cannot read '" + argument.substr(1) + "': " + std::strerror(errno);
      return false;
    }
  }
  std::istream &in = fromInput ? std::cin : file;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  // End of input also sets the fail bit, so only bad() counts as a read error.
  if (in.bad()) {
    *error = "cannot read " + (fromInput ? std::string("standard input") : "'" + argument + "'");
    return false;
  }
  return true;
}

// A code page takes precedence over an encoding. The newline is added before conversion so that it
// is converted too, and each line becomes one entry of lines or wideLines.
bool prepareText(PrintCall *call, PrintSettings *, std::string *error) {
  std::vector<std::string> lines;
  if (!textLines(call->arguments[0], &lines, error)) return false;
  const PrintEncoding *encoding = call->settings.encoding;
  const PrintCodepage *codepage = call->settings.codepage;
  for (const std::string &text : lines) {
    if (codepage != nullptr) {
      std::string bytes;
      if (!convertPrintText(text + "\n", codepage->name, &bytes)) {
        *error = "text '" + text + "' has characters that code page " +
                 std::to_string(codepage->number) + " (" + codepage->name + ") cannot hold";
        return false;
      }
      call->lines.push_back(bytes);
    } else if (encoding == nullptr) {
      call->lines.push_back(text + "\n");
    } else {
      std::u16string wide;
      // The UTF-16 conversion runs first, so invalid UTF-8 is reported as such; only then is the
      // encoding itself checked.
      if (!toPrintWideText(text + "\n", &wide)) {
        *error = "text '" + text + "' is not UTF-8";
        return false;
      }
      if (!fitsPrintEncoding(text, *encoding)) {
        *error = "text '" + text + "' has characters that " + encoding->name + " cannot hold";
        return false;
      }
      call->wideLines.push_back(wide);
    }
  }
  return true;
}

bool prepareImage(PrintCall *call, PrintSettings *, std::string *error) {
  const std::string &file = call->arguments[0];
  // The file is opened only to report an unreadable path with errno; renderPrintPicture is given
  // the path itself.
  std::FILE *picture = std::fopen(file.c_str(), "rb");
  if (picture == nullptr) {
    *error = "cannot read '" + file + "': " + std::strerror(errno);
    return false;
  }
  std::fclose(picture);
  const PrintSettings &s = call->settings;
  PrintPictureRequest request;
  request.width = s.imageWidth;
  request.method = s.imageMethod;
  request.compression = s.imageCompression;
  request.paperWidth = s.paperWidth;
  request.fit = s.fit;
  return renderPrintPicture(file, request, &call->raster, error);
}

bool prepareBarcode(PrintCall *call, PrintSettings *, std::string *error) {
  const std::string &symbology = call->arguments[0];
  const std::string &data = call->arguments[1];
  // The symbology is given either by name or as a bare m from 0 to 255; a bare 73 does not set
  // code128Auto here.
  const int index = findPrintName(symbology, printSymbologyNames());
  unsigned long long m = 0;
  if (index >= 0) {
    call->number = kSymbologies[index].m;
    call->code128Auto = call->number == kCode128;
  } else if (parsePrintNumber(symbology, 0, 255, &m) == PrintNumber::Ok) {
    call->number = static_cast<int>(m);
  } else {
    *error = "unknown symbology '" + symbology + "' (" + printNameList(printSymbologyNames()) +
             ", or m of GS k m from 0 to 255)";
    return false;
  }
  // The 255-byte limit comes from GS k's one-byte count; out-of-range m values get no further data
  // check.
  if (data.empty() || data.size() > kMaxBarcodeData) {
    *error = "barcode data must be 1 to " + std::to_string(kMaxBarcodeData) + " bytes";
    return false;
  }
  if (!checkBarcodeData(call->number, data, error)) return false;
  // A barWidth of zero or less falls back to 3 dots; a barWidth of 2 gives a 20-dot margin.
  const int narrow = call->settings.barWidth > 0 ? call->settings.barWidth : kDefaultBarWidth;
  call->second = narrow * kBarQuietBars;
  return true;
}

bool prepareQr(PrintCall *call, PrintSettings *, std::string *error) {
  const std::string &data = call->arguments[0];
  if (data.empty() || data.size() > kMaxQrData) {
    *error = "qr data must be 1 to " + std::to_string(kMaxQrData) + " bytes";
    return false;
  }
  // The margin is four times qrSize: a qrSize of 6 gives 24.
  call->second = call->settings.qrSize * kQrQuietModules;
  return true;
}

bool prepareFeed(PrintCall *call, PrintSettings *, std::string *error) {
  unsigned long long lines = 0;
  if (parsePrintNumber(call->arguments[0], 0, kMaxFeedLines, &lines) != PrintNumber::Ok) {
    *error = "bad line count '" + call->arguments[0] + "' for feed (0 to " +
             std::to_string(kMaxFeedLines) + ")";
    return false;
  }
  call->number = static_cast<int>(lines);
  return true;
}

bool prepareAlign(PrintCall *call, PrintSettings *, std::string *error) {
  return prepareChoice(call, kAlignments, error);
}

bool prepareSwitch(PrintCall *call, PrintSettings *, std::string *error) {
  return prepareChoice(call, kSwitch, error);
}

bool prepareUnderline(PrintCall *call, PrintSettings *, std::string *error) {
  return prepareChoice(call, kUnderlines, error);
}

bool prepareSize(PrintCall *call, PrintSettings *, std::string *error) {
  const std::string &size = call->arguments[0];
  // Either x or X separates the two numbers: "2x3" gives number 1 and second 2.
  const size_t x = size.find_first_of("xX");
  unsigned long long width = 0;
  unsigned long long height = 0;
  if (x == std::string::npos ||
      parsePrintNumber(size.substr(0, x), 1, kMaxTextScale, &width) != PrintNumber::Ok ||
      parsePrintNumber(size.substr(x + 1), 1, kMaxTextScale, &height) != PrintNumber::Ok) {
    *error =
        "bad value '" + size + "' for size (WxH, each 1 to " + std::to_string(kMaxTextScale) + ")";
    return false;
  }
  // GS ! counts from 0: once as wide is 0.
  call->number = static_cast<int>(width) - 1;
  call->second = static_cast<int>(height) - 1;
  return true;
}

bool prepareCodepage(PrintCall *call, PrintSettings *settings, std::string *error) {
  unsigned long long number = 0;
  const PrintCodepage *codepage = nullptr;
  // Numbers outside 0 to 255, or missing from the table, get the same error listing the valid
  // pages.
  if (parsePrintNumber(call->arguments[0], 0, 255, &number) == PrintNumber::Ok) {
    codepage = findPrintCodepage(static_cast<int>(number));
  }
  if (codepage == nullptr) {
    *error = "unknown code page '" + call->arguments[0] + "' (" + printCodepageNumbers() + ")";
    return false;
  }
  call->number = codepage->number;
  // Text after it is single-byte text in this code page.
  settings->codepage = codepage;
  // Clearing the encoding makes later text go through the code page instead of multi-byte mode.
  settings->encoding = nullptr;
  return true;
}

bool prepareDrawer(PrintCall *call, PrintSettings *, std::string *error) {
  // With no pin given, nothing is checked and number is passed on as it already stands.
  if (call->arguments.empty()) return true;
  return prepareChoice(call, kDrawerPins, error);
}

// The text and a line feed, which prints it; with an encoding, the printer
// is first put in multi-byte mode with that encoding.
bool runText(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  // wideLines is filled only when prepareText had an encoding, so encoding is non-null wherever it
  // is used below.
  const PrintEncoding *encoding = call.settings.encoding;
  for (const std::string &line : call.lines) {
    if (MV_Pos_PrintTextInBytes(handle, reinterpret_cast<const unsigned char *>(line.data()),
                                static_cast<int>(line.size())) != 1) {
      return false;
    }
  }
  if (call.wideLines.empty()) return true;
  // Multi-byte mode and the encoding are set before every group of wide lines.
  if (MV_Pos_SetMultiByteMode(handle) != 1 ||
      MV_Pos_SetMultiByteEncoding(handle, encoding->printerCode) != 1) {
    return false;
  }
  for (const std::u16string &line : call.wideLines) {
    if (encoding->print(handle, line.c_str()) != 1) return false;
  }
  return true;
}

bool runImage(MV_HANDLE handle, const PrintCall &call, PrintRun *run) {
  const int size = static_cast<int>(call.raster.size());
  // The raster goes out in a single write limited by the run's timeout; a negative written count
  // is shown as 0 in the message.
  const int written = MV_Port_Write(handle, call.raster.data(), size, run->timeout);
  if (written == size) return true;
  run->problem = "writing '" + call.arguments[0] + "' timed out after " +
                 std::to_string(run->timeout) + " ms with " + std::to_string(std::max(written, 0)) +
                 " of " + std::to_string(size) + " bytes written";
  return false;
}

// A blank line and a left margin around a symbol, so scanners find its edge.
bool runWithQuietZone(MV_HANDLE handle, int margin, bool (*print)(MV_HANDLE, const PrintCall &),
                      const PrintCall &call) {
  // Each step runs only if the previous one returned 1: feed, set the margin, print the symbol,
  // reset the margin to 0, feed.
  return MV_Pos_FeedLine(handle, 1) == 1 && MV_Pos_SetPrintAreaLeftMargin(handle, margin) == 1 &&
         print(handle, call) && MV_Pos_SetPrintAreaLeftMargin(handle, 0) == 1 &&
         MV_Pos_FeedLine(handle, 1) == 1;
}

bool printBarcode(MV_HANDLE handle, const PrintCall &call) {
  const PrintSettings &s = call.settings;
  // A negative setting leaves the printer's own height, width or text position as it is.
  if ((s.barHeight >= 0 && MV_Pos_SetBarcodeHeight(handle, s.barHeight) != 1) ||
      (s.barWidth >= 0 && MV_Pos_SetBarcodeUnitWidth(handle, s.barWidth) != 1) ||
      (s.barText >= 0 && MV_Pos_SetBarcodeReadableTextPosition(handle, s.barText) != 1)) {
    return false;
  }
  const char *data = call.arguments[1].c_str();
  // Named code128 uses the SDK's code-set selection; every other m goes out as GS k m.
  return (call.code128Auto ? MV_Pos_PrintBarcode_Code128Auto(handle, data)
                           : MV_Pos_PrintBarcode(handle, call.number, data)) == 1;
}

bool runBarcode(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  return runWithQuietZone(handle, call.second, printBarcode, call);
}

bool printQr(MV_HANDLE handle, const PrintCall &call) {
  // Module size and error-correction level are passed to the printer unchanged from the settings.
  return MV_Pos_PrintQRCodeUseEpsonCmd(handle, call.settings.qrSize, call.settings.qrLevel,
                                       call.arguments[0].c_str()) == 1;
}

bool runQr(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  return runWithQuietZone(handle, call.second, printQr, call);
}

bool runCut(MV_HANDLE handle, const PrintCall &, PrintRun *) {
  return MV_Pos_FeedAndHalfCutPaper(handle) == 1;
}

bool runFeed(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  return MV_Pos_FeedLine(handle, call.number) == 1;
}

bool runSelfTest(MV_HANDLE handle, const PrintCall &, PrintRun *) {
  return MV_Pos_PrintSelfTestPage(handle) == 1;
}

bool runAlign(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  return MV_Pos_SetAlignment(handle, call.number) == 1;
}

bool runBold(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  return MV_Pos_SetTextBold(handle, call.number) == 1;
}

bool runUnderline(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  return MV_Pos_SetTextUnderline(handle, call.number) == 1;
}

bool runSize(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  return MV_Pos_SetTextScale(handle, call.number, call.second) == 1;
}

bool runCodepage(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  // Single-byte mode is set first so the code page applies to the text that follows.
  return MV_Pos_SetSingleByteMode(handle) == 1 &&
         MV_Pos_SetCharacterCodepage(handle, call.number) == 1;
}

bool runDrawer(MV_HANDLE handle, const PrintCall &call, PrintRun *) {
  // The pulse is 50 units on and 250 off.
  return MV_Pos_KickOutDrawer(handle, call.number, kDrawerOn, kDrawerOff) == 1;
}

bool runBeep(MV_HANDLE handle, const PrintCall &, PrintRun *) {
  return MV_Pos_Beep(handle, 1, kBeepMs) == 1;
}

bool runStatus(MV_HANDLE handle, const PrintCall &, PrintRun *run) {
  uint32_t status = 0;
  // The report goes to standard output; a failed query leaves its reason in run->problem.
  if (!printStatusReport(handle, run->timeout, stdout, &status, &run->problem)) return false;
  const std::string stops = realTimeStatusStops(status);
  if (stops.empty()) return true;
  run->problem = "the printer is not ready: " + stops;
  // notReady separates a printer that answered but is stopped from a failed exchange.
  run->notReady = true;
  return false;
}

// The help texts break lines at \n, and printJobsHelp aligns each piece in its column.
const PrintJob kJobs[] = {
    {"text", "TEXT",
     "print TEXT and a line feed: its bytes as given, in the\n"
     "code page of codepage, or with --encoding in that\n"
     "encoding, the printer switched to it; - reads the lines\n"
     "of standard input, @FILE those of FILE",
     1, false, false, prepareText, runText},
    {"image", "FILE",
     "print a picture (BMP, PNG, JPEG, GIF, ...) as a raster,\n"
     "shrunk to the paper's width when wider",
     1, false, false, prepareImage, runImage},
    {"barcode", "SYMBOLOGY DATA",
     "print a barcode; SYMBOLOGY is upc-a, upc-e, ean-13,\n"
     "ean-8, code39, itf, codabar, code93, code128 (its code\n"
     "sets chosen for DATA), or m of GS k m (0 to 255);\n"
     "DATA is checked as the symbology takes it",
     2, false, false, prepareBarcode, runBarcode},
    {"qr", "DATA", "print a QR code of DATA", 1, false, false, prepareQr, runQr},
    {"feed", "LINES", "feed LINES lines (0 to 255)", 1, false, false, prepareFeed, runFeed},
    {"cut", "", "feed to the cutter and cut", 0, false, false, prepareNothing, runCut},
    {"align", "WHERE", "align what follows left, center or right", 1, false, false, prepareAlign,
     runAlign},
    {"bold", "on|off", "bold text on or off", 1, false, false, prepareSwitch, runBold},
    {"underline", "off|on|thick", "underline text", 1, false, false, prepareUnderline,
     runUnderline},
    {"size", "WxH", "text W times as wide and H times as high (1 to 8)", 1, false, false,
     prepareSize, runSize},
    {"codepage", "N",
     "single-byte text in the printer's code page N (ESC t N):\n"
     "text after it is converted to it",
     1, false, false, prepareCodepage, runCodepage},
    {"drawer", "[2|5]", "open the cash drawer on pin 2 (default) or 5", 0, true, false,
     prepareDrawer, runDrawer},
    {"beep", "", "sound the buzzer", 0, false, false, prepareNothing, runBeep},
    {"selftest", "", "print the printer's self-test page", 0, false, false, prepareNothing,
     runSelfTest},
    {"status", "",
     "ask the real-time status and show it with the status the\n"
     "printer reported by itself (on standard output)",
     0, false, true, prepareNothing, runStatus},
};

}  // namespace

const PrintJob *findPrintJob(const std::string &name) {
  for (const PrintJob &job : kJobs) {
    // The match is exact and case-sensitive.
    if (name == job.name) return &job;
  }
  return nullptr;
}

std::vector<std::string> printSymbologyNames() {
  std::vector<std::string> names;
  for (const Symbology &symbology : kSymbologies) names.emplace_back(symbology.name);
  return names;
}

std::string printJobsHelp() {
  // Name and arguments in a column of 26, as the options.
  constexpr size_t kColumn = 26;
  std::string help;
  for (const PrintJob &job : kJobs) {
    std::string head = std::string("  ") + job.name;
    if (*job.arguments != '\0') head += std::string(" ") + job.arguments;
    // The head gets at least one trailing space and is padded to 26 columns: "  barcode SYMBOLOGY
    // DATA" is 24 characters, so it gains two spaces. A longer head pushes only the first help
    // line to the right.
    head.resize(std::max(head.size() + 1, kColumn), ' ');
    const std::string lines = job.help;
    size_t start = 0;
    // Using <= prints the last piece too: for "a\nb" the pieces are "a" (end 1) and "b" (end 3),
    // then start 4 ends the loop. An empty help text still prints the head once.
    while (start <= lines.size()) {
      const size_t end = std::min(lines.find('\n', start), lines.size());
      help += head + lines.substr(start, end - start) + "\n";
      head.assign(kColumn, ' ');
      start = end + 1;
    }
  }
  return help;
}
