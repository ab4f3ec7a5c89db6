#include "PrintJobs.h"

#include "PrintEncoding.h"
#include "PrintStatus.h"
#include "PrintValue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// GS k m with m 65 to 73: the length-prefixed forms of the nine symbologies.
struct Symbology {
  const char *name;
  int m;
};
const Symbology kSymbologies[] = {
    {"upc-a", 65}, {"upc-e", 66},   {"ean-13", 67}, {"ean-8", 68},   {"code39", 69},
    {"itf", 70},   {"codabar", 71}, {"code93", 72}, {"code128", 73},
};
constexpr int kCode128 = 73;
// GS k's count byte.
constexpr size_t kMaxBarcodeData = 255;
// GS ( k's 16-bit length holds the data and three bytes of the function.
constexpr size_t kMaxQrData = 65532;
constexpr int kMaxFeedLines = 255;

bool prepareNothing(PrintCall *, std::string *) { return true; }

bool prepareText(PrintCall *call, std::string *error) {
  const std::string &text = call->arguments[0];
  const PrintEncoding *encoding = call->settings.encoding;
  if (encoding == nullptr) return true;
  if (!toPrintWideText(text + "\n", &call->wideText)) {
    *error = "text '" + text + "' is not UTF-8";
    return false;
  }
  if (!fitsPrintEncoding(text, *encoding)) {
    *error = "text '" + text + "' has characters that " + encoding->name + " cannot hold";
    return false;
  }
  return true;
}

bool prepareImage(PrintCall *call, std::string *error) {
  const std::string &file = call->arguments[0];
  std::FILE *picture = std::fopen(file.c_str(), "rb");
  if (picture == nullptr) {
    *error = "cannot read '" + file + "': " + std::strerror(errno);
    return false;
  }
  std::fclose(picture);
  return true;
}

bool prepareBarcode(PrintCall *call, std::string *error) {
  const std::string &symbology = call->arguments[0];
  const std::string &data = call->arguments[1];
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
  if (data.empty() || data.size() > kMaxBarcodeData) {
    *error = "barcode data must be 1 to " + std::to_string(kMaxBarcodeData) + " bytes";
    return false;
  }
  return true;
}

bool prepareQr(PrintCall *call, std::string *error) {
  const std::string &data = call->arguments[0];
  if (data.empty() || data.size() > kMaxQrData) {
    *error = "qr data must be 1 to " + std::to_string(kMaxQrData) + " bytes";
    return false;
  }
  return true;
}

bool prepareFeed(PrintCall *call, std::string *error) {
  unsigned long long lines = 0;
  if (parsePrintNumber(call->arguments[0], 0, kMaxFeedLines, &lines) != PrintNumber::Ok) {
    *error = "bad line count '" + call->arguments[0] + "' for feed (0 to " +
             std::to_string(kMaxFeedLines) + ")";
    return false;
  }
  call->number = static_cast<int>(lines);
  return true;
}

// The text and a line feed, which prints it; with an encoding, the printer
// is first put in multi-byte mode with that encoding.
bool runText(MV_HANDLE handle, const PrintCall &call, unsigned int, std::string *) {
  const PrintEncoding *encoding = call.settings.encoding;
  if (encoding == nullptr) return MV_Pos_PrintText(handle, (call.arguments[0] + "\n").c_str()) == 1;
  return MV_Pos_SetMultiByteMode(handle) == 1 &&
         MV_Pos_SetMultiByteEncoding(handle, encoding->printerCode) == 1 &&
         encoding->print(handle, call.wideText.c_str()) == 1;
}

bool runImage(MV_HANDLE handle, const PrintCall &call, unsigned int, std::string *problem) {
  const PrintSettings &s = call.settings;
  if (MV_Pos_PrintRasterImageFromFile(handle, s.imageWidth, 0, call.arguments[0].c_str(),
                                      s.imageMethod, s.imageCompression) == 1) {
    return true;
  }
  *problem = "'" + call.arguments[0] + "' is no picture that can be read, or it was not written";
  return false;
}

bool runBarcode(MV_HANDLE handle, const PrintCall &call, unsigned int, std::string *) {
  const PrintSettings &s = call.settings;
  if ((s.barHeight >= 0 && MV_Pos_SetBarcodeHeight(handle, s.barHeight) != 1) ||
      (s.barWidth >= 0 && MV_Pos_SetBarcodeUnitWidth(handle, s.barWidth) != 1) ||
      (s.barText >= 0 && MV_Pos_SetBarcodeReadableTextPosition(handle, s.barText) != 1)) {
    return false;
  }
  const char *data = call.arguments[1].c_str();
  return (call.code128Auto ? MV_Pos_PrintBarcode_Code128Auto(handle, data)
                           : MV_Pos_PrintBarcode(handle, call.number, data)) == 1;
}

bool runQr(MV_HANDLE handle, const PrintCall &call, unsigned int, std::string *) {
  return MV_Pos_PrintQRCodeUseEpsonCmd(handle, call.settings.qrSize, call.settings.qrLevel,
                                       call.arguments[0].c_str()) == 1;
}

bool runCut(MV_HANDLE handle, const PrintCall &, unsigned int, std::string *) {
  return MV_Pos_FeedAndHalfCutPaper(handle) == 1;
}

bool runFeed(MV_HANDLE handle, const PrintCall &call, unsigned int, std::string *) {
  return MV_Pos_FeedLine(handle, call.number) == 1;
}

bool runSelfTest(MV_HANDLE handle, const PrintCall &, unsigned int, std::string *) {
  return MV_Pos_PrintSelfTestPage(handle) == 1;
}

bool runStatus(MV_HANDLE handle, const PrintCall &, unsigned int timeout, std::string *problem) {
  return printStatusReport(handle, timeout, stdout, problem);
}

const PrintJob kJobs[] = {
    {"text", "TEXT",
     "print TEXT and a line feed: its bytes as given, or with\n"
     "--encoding in that encoding, the printer switched to it",
     1, false, prepareText, runText},
    {"image", "FILE", "print a picture (BMP, PNG, JPEG, GIF, ...) as a raster", 1, false,
     prepareImage, runImage},
    {"barcode", "SYMBOLOGY DATA",
     "print a barcode; SYMBOLOGY is upc-a, upc-e, ean-13,\n"
     "ean-8, code39, itf, codabar, code93, code128 (its code\n"
     "sets chosen for DATA), or m of GS k m (0 to 255)",
     2, false, prepareBarcode, runBarcode},
    {"qr", "DATA", "print a QR code of DATA", 1, false, prepareQr, runQr},
    {"feed", "LINES", "feed LINES lines (0 to 255)", 1, false, prepareFeed, runFeed},
    {"cut", "", "feed to the cutter and cut", 0, false, prepareNothing, runCut},
    {"selftest", "", "print the printer's self-test page", 0, false, prepareNothing, runSelfTest},
    {"status", "",
     "ask the real-time status and show it with the status the\n"
     "printer reported by itself (on standard output)",
     0, true, prepareNothing, runStatus},
};

}  // namespace

const PrintJob *findPrintJob(const std::string &name) {
  for (const PrintJob &job : kJobs) {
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
    head.resize(std::max(head.size() + 1, kColumn), ' ');
    const std::string lines = job.help;
    size_t start = 0;
    while (start <= lines.size()) {
      const size_t end = std::min(lines.find('\n', start), lines.size());
      help += head + lines.substr(start, end - start) + "\n";
      head.assign(kColumn, ' ');
      start = end + 1;
    }
  }
  return help;
}
