/*
 * Turns morvane-print's command line into a PrintRequest. A word at least two characters long that
 * begins with '-' is an option; any other word starts a job. Options for the port, time-out, reset
 * and confirm change the request. Job options change a running PrintSettings, which each job
 * copies when it is taken, so an option holds only for the jobs after it, and a job's prepare may
 * change it for later jobs. Once every word is taken, the request is checked as a whole: one port,
 * at least one job, and a port that answers for jobs that wait for replies.
 */
#include "PrintOptions.h"

#include "PrintEncoding.h"
#include "PrintValue.h"

#include <climits>

namespace {

// Dots of a raster's width: the widest paper is 832 dots, so this leaves
// room without letting a typo ask for a picture of gigabytes.
constexpr int kMaxImageWidth = 8192;
// parsePrintOption writes into an int, so INT_MAX is the largest time-out; the setter then casts
// it to the unsigned field of PrintRequest.
constexpr int kMaxTimeout = INT_MAX;

// Each setter stores a position in one of these lists, so diffusion, the third, is method 2, which
// is the settings' default. Reordering a list changes the numbers sent.
const std::vector<std::string> kMethods = {"dither", "threshold", "diffusion"};
const std::vector<std::string> kCompressions = {"none", "rle", "jbig"};
const std::vector<std::string> kTextPositions = {"none", "above", "below", "both"};
const std::vector<std::string> kQrLevels = {"L", "M", "Q", "H"};
// Paper by its width in millimetres, and its dots across at 203 dpi.
const std::vector<std::string> kPapers = {"58", "80", "112"};
// Must stay in step with kPapers: --paper=80 is found at index 1 and sets 576 dots.
const int kPaperDots[] = {384, 576, 832};

using Setter = bool (*)(const std::string &value, PrintRequest *request, PrintSettings *settings,
                        std::string *error);

// One row of kOptions. The setter gets the value text, or an empty string for an option that takes
// none, and writes into the request or the settings.
struct Option {
  char shortName;  // 0 when none
  const char *longName;
  bool takesValue;
  Setter set;  // null for --help and --version
};

// Used both for a second port option and for a command line that names none.
const char kChoosePort[] = "choose one port: --serial, --usb, --parallel, --tcp or --file";

bool setPort(PrintRequest *request, PrintPort::Kind kind, const std::string &name,
             std::string *error) {
  // A second port option fails instead of replacing the first, so with the check after parsing
  // exactly one port is named.
  if (request->port.kind != PrintPort::Kind::None) {
    *error = kChoosePort;
    return false;
  }
  request->port.kind = kind;
  request->port.name = name;
  return true;
}

const Option kOptions[] = {
    {'s', "serial", true,
     [](const std::string &v, PrintRequest *r, PrintSettings *, std::string *e) {
       return setPort(r, PrintPort::Kind::Serial, v, e);
     }},
    {'b', "baud", true,
     [](const std::string &v, PrintRequest *r, PrintSettings *, std::string *e) {
       return parsePrintOption(v, "baud", 1, INT_MAX, &r->port.baudrate, e);
     }},
    {'u', "usb", true,
     [](const std::string &v, PrintRequest *r, PrintSettings *, std::string *e) {
       return setPort(r, PrintPort::Kind::Usb, v, e);
     }},
    {'p', "parallel", true,
     [](const std::string &v, PrintRequest *r, PrintSettings *, std::string *e) {
       return setPort(r, PrintPort::Kind::Parallel, v, e);
     }},
    {'t', "tcp", true,
     [](const std::string &v, PrintRequest *r, PrintSettings *, std::string *e) {
       // setPort stores the whole HOST:PORT text as the name; setTcp then splits it and keeps only
       // the host in name.
       return setPort(r, PrintPort::Kind::Tcp, v, e) && r->port.setTcp(v, e);
     }},
    {'f', "file", true,
     [](const std::string &v, PrintRequest *r, PrintSettings *, std::string *e) {
       return setPort(r, PrintPort::Kind::File, v, e);
     }},
    {0, "timeout", true,
     [](const std::string &v, PrintRequest *r, PrintSettings *, std::string *e) {
       int timeout = 0;
       if (!parsePrintOption(v, "timeout", 1, kMaxTimeout, &timeout, e)) return false;
       r->timeout = static_cast<unsigned int>(timeout);
       return true;
     }},
    {'e', "encoding", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       s->encoding = findPrintEncoding(v);
       // Choosing an encoding drops the code page of an earlier codepage job, so later text is not
       // converted to it.
       s->codepage = nullptr;
       // An unknown name leaves encoding null and fails with the list of names it could have been.
       if (s->encoding != nullptr) return true;
       *e = "bad value '" + v + "' for --encoding (" + printNameList(printEncodingNames()) + ")";
       return false;
     }},
    {'w', "width", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       // 0 is allowed here because it means the picture's own width.
       return parsePrintOption(v, "width", 0, kMaxImageWidth, &s->imageWidth, e);
     }},
    {0, "method", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       return parsePrintName(v, "method", kMethods, &s->imageMethod, e);
     }},
    {0, "compression", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       return parsePrintName(v, "compression", kCompressions, &s->imageCompression, e);
     }},
    {0, "bar-height", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       // The barcode fields start at -1, meaning not given; only a value given here replaces that,
       // and 1 to 255 fits in one byte.
       return parsePrintOption(v, "bar-height", 1, 255, &s->barHeight, e);
     }},
    {0, "bar-width", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       return parsePrintOption(v, "bar-width", 1, 255, &s->barWidth, e);
     }},
    {0, "bar-text", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       return parsePrintName(v, "bar-text", kTextPositions, &s->barText, e);
     }},
    {0, "qr-size", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       return parsePrintOption(v, "qr-size", 1, 255, &s->qrSize, e);
     }},
    {0, "qr-level", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       // GS ( k numbers the levels from 1.
       if (!parsePrintName(v, "qr-level", kQrLevels, &s->qrLevel, e)) return false;
       // For example, M is found at position 1 and stored as 2, which is the default.
       ++s->qrLevel;
       return true;
     }},
    {0, "paper", true,
     [](const std::string &v, PrintRequest *, PrintSettings *s, std::string *e) {
       const int index = findPrintName(v, kPapers);
       if (index >= 0) {
         s->paperWidth = kPaperDots[index];
         return true;
       }
       *e = "bad value '" + v + "' for --paper (" + printNameList(kPapers) + ")";
       return false;
     }},
    {0, "no-fit", false,
     [](const std::string &, PrintRequest *, PrintSettings *s, std::string *) {
       // Flags get an empty value and only clear a default; they cannot turn it back on later in
       // the line.
       s->fit = false;
       return true;
     }},
    {0, "no-reset", false,
     [](const std::string &, PrintRequest *r, PrintSettings *, std::string *) {
       r->reset = false;
       return true;
     }},
    {0, "no-confirm", false,
     [](const std::string &, PrintRequest *r, PrintSettings *, std::string *) {
       r->confirm = false;
       return true;
     }},
    {'h', "help", false, nullptr},
    {'V', "version", false, nullptr},
};

// Linear search over the table; the first row with the name wins, so long names must be unique.
const Option *findLong(const std::string &name) {
  for (const Option &option : kOptions) {
    if (name == option.longName) return &option;
  }
  return nullptr;
}

const Option *findShort(char name) {
  for (const Option &option : kOptions) {
    // Rows without a short name hold 0 and are skipped, so they can only be reached by their long
    // name.
    if (option.shortName != 0 && name == option.shortName) return &option;
  }
  return nullptr;
}

// The job named at arguments[*at] and its arguments, taken as they are even
// when they begin with '-', and prepared; *at ends on its last argument.
bool takeJob(const std::vector<std::string> &arguments, size_t *at, PrintSettings *settings,
             PrintRequest *request, std::string *error) {
  const std::string &name = arguments[*at];
  const PrintJob *job = findPrintJob(name);
  if (job == nullptr) {
    *error = "unknown job '" + name + "'";
    return false;
  }
  const size_t first = *at + 1;
  // *at is below arguments.size(), so first is at most size() and the subtraction cannot wrap. For
  // example, five words with the job at index 3 leave one argument.
  if (arguments.size() - first < job->argumentCount) {
    *error = std::string(job->name) + " needs " + job->arguments;
    return false;
  }
  size_t count = job->argumentCount;
  // The extra word is taken only when it does not begin with '-' and is not a job name, so a
  // following option or job is never used up as the optional argument. An empty word reads '\0' at
  // [0] and is taken.
  if (job->optionalArgument && first + count < arguments.size() &&
      arguments[first + count][0] != '-' && findPrintJob(arguments[first + count]) == nullptr) {
    ++count;
  }
  PrintCall call;
  call.job = job;
  // The copy is made before prepare, so it holds the options given before this job; prepare then
  // gets the running settings to change them for later jobs.
  call.settings = *settings;
  call.arguments.assign(arguments.begin() + first, arguments.begin() + first + count);
  *at += count;
  // On failure the call is dropped and the whole parse stops.
  if (!job->prepare(&call, settings, error)) return false;
  request->calls.push_back(std::move(call));
  return true;
}

// The option at arguments[*at]: --name=value, --name value, -xvalue or
// -x value; *at ends on its value.
bool takeOption(const std::vector<std::string> &arguments, size_t *at, PrintRequest *request,
                PrintSettings *settings, bool *help, bool *version, std::string *error) {
  const std::string &word = arguments[*at];
  // word has at least two characters here, so word[1] exists. A bare '--' gives an empty name and
  // is reported as unknown.
  const bool isLong = word[1] == '-';
  const size_t equals = isLong ? word.find('=') : std::string::npos;
  // For --width=384, equals is 7, so the name is 'width' and the value is '384'. Without '=',
  // equals is npos and substr takes the rest of the word.
  const std::string name = isLong ? word.substr(2, equals - 2) : word.substr(1, 1);
  const Option *option = isLong ? findLong(name) : findShort(word[1]);
  const std::string shown = (isLong ? "--" : "-") + name;
  if (option == nullptr) {
    *error = "unknown option '" + shown + "'";
    return false;
  }
  // For a short option any text after the letter is its value, so flags cannot be grouped: '-hV'
  // is refused as -h with a value.
  const bool valueInline = isLong ? equals != std::string::npos : word.size() > 2;
  if (!option->takesValue) {
    if (valueInline) {
      *error = "option '" + shown + "' takes no value";
      return false;
    }
    if (option->set != nullptr) return option->set("", request, settings, error);
    *(option->shortName == 'h' ? help : version) = true;
    return true;
  }
  std::string value;
  if (valueInline) {
    value = isLong ? word.substr(equals + 1) : word.substr(2);
  } else if (*at + 1 < arguments.size()) {
    // The next word is taken whatever it looks like, even one beginning with '-' or naming a job.
    value = arguments[++*at];
  } else {
    *error = "option '" + shown + "' needs a value";
    return false;
  }
  return option->set(value, request, settings, error);
}

}  // namespace

PrintParse parsePrintArguments(const std::vector<std::string> &arguments, PrintRequest *request,
                               std::string *error) {
  PrintSettings settings;
  bool help = false;
  bool version = false;
  // i is passed by address: takeJob and takeOption leave it on the last word they used.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &word = arguments[i];
    // A one-character word, even '-', is treated as a job name.
    const bool parsed = word.size() < 2 || word[0] != '-'
                            ? takeJob(arguments, &i, &settings, request, error)
                            : takeOption(arguments, &i, request, &settings, &help, &version, error);
    // The first error ends parsing, and later words, even --help, are not looked at.
    if (!parsed) return PrintParse::Error;
  }
  // Help and version are answered only after the whole line has parsed, and before the port and
  // job checks; help wins when both are given.
  if (help) return PrintParse::Help;
  if (version) return PrintParse::Version;
  if (request->port.kind == PrintPort::Kind::None) {
    *error = kChoosePort;
    return PrintParse::Error;
  }
  if (request->calls.empty()) {
    *error = "no job given";
    return PrintParse::Error;
  }
  // This check runs after parsing because the port option may come after the job.
  for (PrintCall &call : request->calls) {
    if (call.job->needsReplies && !request->port.answers()) {
      *error = std::string(call.job->name) + " needs a port that answers: --serial, --usb or --tcp";
      return PrintParse::Error;
    }
  }
  return PrintParse::Run;
}

// The jobs' lines and the encoding names come from their tables, so the help follows any change to
// them.
std::string printHelpText() {
  return R"(Usage: morvane-print PORT [OPTION]... JOB [ARGUMENT]... [[OPTION]... JOB [ARGUMENT]...]...
Print on a Morvane receipt printer from scripts: text in the printer's
encodings and code pages, pictures, barcodes and QR codes, feeds and cuts,
the cash drawer and the buzzer, and ask its status. The printer is reset
first; several jobs run in the order given, and stop at the first that
fails; the printer is then asked its real-time status, which must say that
it took them. A job option holds for the jobs after it, until given again.

Jobs:
)" + printJobsHelp() +
         R"(
Port (exactly one):
  -s, --serial=PATH       serial port, e.g. /dev/ttyUSB0 (a bare name gets /dev/)
  -b, --baud=RATE         serial rate (default 9600)
  -u, --usb=NAME          USB printer: a device path such as /dev/usb/lp0,
                          or VID:0x....,PID:0x....
  -p, --parallel=PATH     parallel port, e.g. /dev/lp0 (no status)
  -t, --tcp=HOST[:PORT]   network printer (default port 9100)
  -f, --file=FILE         append the printer's bytes to FILE (no status)
      --timeout=MS        connect, write and status wait (default 5000)
      --no-reset          do not reset the printer (ESC @) first
      --no-confirm        do not ask the printer whether it took the jobs

Job options:
  -e, --encoding=NAME     text: )" +
         printNameList(printEncodingNames()) + R"(
  -w, --width=DOTS        image: width in dots, the height following
                          (default 0: the picture's own, shrunk to the paper)
      --paper=MM          image: paper 58, 80 (default) or 112 mm wide
                          (384, 576 or 832 dots)
      --no-fit            image: refuse a picture wider than the paper
      --method=NAME       image: dither, threshold or diffusion (default)
      --compression=NAME  image: none (default), rle or jbig
      --bar-height=DOTS   barcode: height, 1 to 255 (default the printer's)
      --bar-width=DOTS    barcode: narrow bar width (default the printer's)
      --bar-text=WHERE    barcode: the digits none, above, below or both
                          (default the printer's)
      --qr-size=DOTS      qr: module size (default 6)
      --qr-level=LEVEL    qr: error correction L, M (default), Q or H

  -h, --help              show this help and exit
  -V, --version           show the version and exit

Numbers take a 0x prefix for hexadecimal and a leading 0 for octal.
Text arguments are UTF-8. Messages go to standard error, the status report
to standard output.

Exit status: 0 when every job succeeded and the printer took them, 1 when
the port did not open, a job failed or the printer did not confirm it,
2 on a bad command line (also a picture that cannot be read, barcode data
the symbology cannot hold; nothing is sent), 3 when status finds the
printer answering but not ready.

Examples:
  morvane-print -t 192.168.1.87 text "Hello" cut
  morvane-print -t 192.168.1.87 -e GBK text "中文" -e BIG5 text "繁體" cut
  morvane-print -t 192.168.1.87 align center size 2x2 bold on text "Café" \
      bold off size 1x1 codepage 16 text @receipt.txt drawer cut
  morvane-print -s /dev/ttyUSB0 -b 115200 --paper=58 image logo.png feed 2 cut
  morvane-print -u /dev/usb/lp0 barcode ean-13 400638133393 qr "https://example.com"
  morvane-print -t 127.0.0.1:9100 status
)";
}
