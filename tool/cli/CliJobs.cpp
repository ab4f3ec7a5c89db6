/*
 * Turns a parsed command line into a request for one job and lists the jobs for the help. The
 * kJobs table gives each job its name, help group, how many files it takes, usage and help text, a
 * prepare function that fills a CliRequest from CliJobArguments, an optional load function, and
 * either a lambda that emits the matching WorkController signal or a run function that does the
 * job itself. Prepare functions parse options and file SPECs into KxWriteFlashParameters, with
 * every file path made absolute. findCliJob looks a job up by name, and cliJobsHelp prints the
 * table under the kGroups headings.
 */
#include "CliJobs.h"

#include "BoardV2Request.h"
#include "BootCpuTypes.h"
#include "CliNetJobs.h"
#include "CliNumber.h"
#include "CliOptions.h"
#include "CliPack.h"
#include "CliRunner.h"
#include "FlashFileList.h"
#include "FlashFileName.h"
#include "FlashImage.h"
#include "KxProtocol.h"
#include "SetupDoctor.h"
#include "WorkController.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// For jobs that need nothing beyond the port and protocol, which the request already holds.
bool prepareNothing(const CliJobArguments &, CliRequest *, QString *) { return true; }

// The command defaults to kReadFlash and is replaced only when --command was given, while address
// and length are always parsed. The || chain stops at the first option that fails, so error holds
// that option's message. An empty output leaves the result as a hex dump on standard output, as
// the job's help says.
bool prepareReadFlash(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  KxReadFlashParameters &read = request->read;
  read.command = KxProtocol::kReadFlash;
  if ((arguments.commandGiven &&
       !parseCliOption(arguments.command, QStringLiteral("command"), &read.command, error)) ||
      !parseCliOption(arguments.address, QStringLiteral("address"), &read.parameter, error) ||
      !parseCliOption(arguments.length, QStringLiteral("length"), &read.length, error)) {
    return false;
  }
  request->outputFile = arguments.output;
  return true;
}

// Only files.first() is read; the "update-program" entry in kJobs declares CliFiles::One. The path
// is made absolute here, like every file this file passes on.
bool prepareUpdateProgram(const CliJobArguments &arguments, CliRequest *request, QString *) {
  // The window's program update.
  request->update.beginEndCommand = KxProtocol::kProgramBeginEnd;
  request->update.dataCommand = KxProtocol::kProgramData;
  request->update.programFile = QFileInfo(arguments.files.first()).absoluteFilePath();
  return true;
}

// The window's choice of port for a boot download: the serial port, opened
// as the chip's boot loader listens unless the command line says otherwise.
bool prepareBoot(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  if (request->port.portType != KX_PORT_SERIAL) {
    *error = QStringLiteral("boot needs a serial port (--serial)");
    return false;
  }
  const QString cpu = arguments.cpu.toUpper();
  const BootCpuType *type = findBootCpuType(cpu);
  const QString types = bootCpuTypeNames().join(QLatin1Char('|'));
  if (!arguments.cpuGiven) {
    *error = QStringLiteral("boot needs --cpu %1").arg(types);
    return false;
  }
  if (type == nullptr) {
    *error = QStringLiteral("bad value '%1' for --cpu (%2)").arg(arguments.cpu, types);
    return false;
  }
  if (!arguments.baudGiven) request->port.baudrate = type->baudrate;
  if (!arguments.stopBitsGiven) request->port.stopBits = type->stopBits;
  request->boot.cpuType = cpu;
  request->boot.bootFile = QFileInfo(arguments.files.first()).absoluteFilePath();
  return true;
}

// Upper bounds for parseCliNumber: a command fits in 16 bits and a flash address in 32.
constexpr quint64 kMaxCommand = 0xFFFF;
constexpr quint64 kMaxAddress = 0xFFFFFFFF;

// For example, tooWide("command", "0x10000", "0x10000:0=logo.bin", 16) gives "command '0x10000' in
// '0x10000:0=logo.bin' does not fit in 16 bits".
QString tooWide(const QString &what, const QString &text, const QString &spec, int bits) {
  return QStringLiteral("%1 '%2' in '%3' does not fit in %4 bits").arg(what, text, spec).arg(bits);
}

// How a SPEC without an address of its own is placed.
enum class Unnamed {
  Refused,
  // A config board's program: by the kind of program its name says, as
  // the window's program list places it.
  ByProgramName,
};

// "[[CMD:]ADDR=]FILE": an explicit command and address, or the address
// from a "(ADDR)name.bin" file name.
bool parseFileSpec(const QString &spec, int defaultCommand, Unnamed unnamed,
                   KxWriteFlashParameters *entry, QString *error) {
  entry->command = defaultCommand;
  const int equals = spec.indexOf(QLatin1Char('='));
  if (equals > 0) {
    const QString head = spec.left(equals);
    const int colon = head.indexOf(QLatin1Char(':'));
    const QString commandText = colon < 0 ? QString() : head.left(colon);
    const QString addressText = head.mid(colon + 1);
    quint64 command = static_cast<quint64>(defaultCommand);
    quint64 address = 0;
    const CliNumberParse commandParse =
        colon < 0 ? CliNumberParse::Ok : parseCliNumber(commandText, 0, kMaxCommand, &command);
    const CliNumberParse addressParse = parseCliNumber(addressText, 0, kMaxAddress, &address);
    if (commandParse == CliNumberParse::OutOfRange) {
      *error = tooWide(QStringLiteral("command"), commandText, spec, 16);
      return false;
    }
    if (addressParse == CliNumberParse::OutOfRange) {
      *error = tooWide(QStringLiteral("flash address"), addressText, spec, 32);
      return false;
    }
    if (commandParse == CliNumberParse::Ok && addressParse == CliNumberParse::Ok) {
      entry->command = static_cast<int>(command);
      entry->parameter = static_cast<uint32_t>(address);
      entry->file = spec.mid(equals + 1);
      return true;
    }
  }
  entry->file = spec;
  // Only the last path component is tested, so a directory whose name starts with '(' does not
  // count.
  const bool named = QFileInfo(spec).fileName().startsWith(QLatin1Char('('));
  if (!named && unnamed == Unnamed::ByProgramName) {
    entry->parameter = programAddressFromFileName(spec);
    return true;
  }
  if (!named) {
    *error = QStringLiteral(
                 "no flash address for '%1': give ADDR=FILE or name it "
                 "(ADDR)name.bin")
                 .arg(spec);
    return false;
  }
  // All 32 bits, where the window's file lists stop at 31; a name whose
  // text is no number keeps their address 0.
  const QString addressText = flashAddressText(spec);
  bool isNumber = false;
  const quint64 address = addressText.toULongLong(&isNumber, 16);
  if (isNumber && address > kMaxAddress) {
    *error = tooWide(QStringLiteral("flash address"), addressText, spec, 32);
    return false;
  }
  entry->parameter = isNumber ? static_cast<uint32_t>(address) : 0;
  // For a program, an address of 0, whether written as 0 or not a number, is replaced by the one
  // its name implies.
  if (entry->parameter == 0 && unnamed == Unnamed::ByProgramName) {
    entry->parameter = programAddressFromFileName(spec);
  }
  return true;
}

// Stops at the first bad spec, leaving the entries before it in list and error set.
bool parseSpecs(const QStringList &specs, int command, Unnamed unnamed,
                QList<KxWriteFlashParameters> *list, QString *error) {
  for (const QString &spec : specs) {
    KxWriteFlashParameters entry;
    if (!parseFileSpec(spec, command, unnamed, &entry, error)) return false;
    entry.file = QFileInfo(entry.file).absoluteFilePath();
    list->append(entry);
  }
  return true;
}

// The positional SPECs, --command giving the command of those without one.
bool prepareSpecs(const CliJobArguments &arguments, quint16 command, CliRequest *request,
                  QString *error) {
  if (arguments.commandGiven &&
      !parseCliOption(arguments.command, QStringLiteral("command"), &command, error)) {
    return false;
  }
  return parseSpecs(arguments.files, command, Unnamed::Refused, &request->entries, error);
}

bool prepareFileList(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  return prepareSpecs(arguments, KxProtocol::kWriteFlash, request, error);
}

// "2M", "4M", "8M" or "16M"; without it the size is chosen from the files.
bool prepareFlashSize(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  if (!arguments.flashSizeGiven) return true;
  const QString text = arguments.flashSize.toUpper();
  for (int i = 0; flashSizeOfIndex(i) != 0; ++i) {
    if (text == QStringLiteral("%1M").arg(flashSizeOfIndex(i) >> 20)) {
      request->flashSize = flashSizeOfIndex(i);
      return true;
    }
  }
  *error = QStringLiteral("bad value '%1' for --flash-size (2M, 4M, 8M or 16M)")
               .arg(arguments.flashSize);
  return false;
}

// -o is checked before any spec, so a missing output file is reported even when the specs are also
// bad.
bool preparePack(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  if (arguments.output.isEmpty()) {
    *error = QStringLiteral("pack needs -o FILE");
    return false;
  }
  request->outputFile = arguments.output;
  // && stops at the first failure; a flash size is checked only once every spec has parsed.
  return prepareFileList(arguments, request, error) && prepareFlashSize(arguments, request, error);
}

bool prepareBurnBoard(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  return prepareFileList(arguments, request, error) && prepareFlashSize(arguments, request, error);
}

// A board file given by an option: at address 0, or none.
QList<KxWriteFlashParameters> boardFile(int command, const QString &file) {
  if (file.isEmpty()) return {};
  return {KxWriteFlashParameters{command, 0, QFileInfo(file).absoluteFilePath(), QByteArray()}};
}

// At least one of the four parts must be present; any of them alone is enough. Font SPECs default
// to kWriteFonts and --program files to kWriteFlash, and a program without an address takes one
// from its name.
bool prepareConfigBoard(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  if (!prepareSpecs(arguments, KxProtocol::kWriteFonts, request, error) ||
      !prepareFlashSize(arguments, request, error) ||
      !parseSpecs(arguments.programs, KxProtocol::kWriteFlash, Unnamed::ByProgramName,
                  &request->programs, error)) {
    return false;
  }
  request->configuration = boardFile(KxProtocol::kWriteConfiguration, arguments.configFile);
  request->internalFonts = boardFile(KxProtocol::kWriteInternalFont, arguments.internalFont);
  if (request->configuration.isEmpty() && request->programs.isEmpty() &&
      request->entries.isEmpty() && request->internalFonts.isEmpty()) {
    *error =
        QStringLiteral("config-board needs --config, --program, --internal-font or a font SPEC");
    return false;
  }
  return true;
}

bool prepareBoardV2(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  request->configuration = boardFile(KxProtocol::kWriteConfiguration, arguments.configFile);
  // An empty path stays empty so that a missing --boot or --factory can still be detected;
  // QFileInfo would turn "" into a directory path.
  const auto absolute = [](const QString &file) {
    return file.isEmpty() ? file : QFileInfo(file).absoluteFilePath();
  };
  request->bootFile = absolute(arguments.bootFile);
  request->factoryFile = absolute(arguments.factoryFile);
  return prepareSpecs(arguments, KxProtocol::kWriteFonts, request, error);
}

// The smallest board flash that holds the fonts, unless one was given.
bool loadFlashSize(CliRequest *request, QString *error) {
  if (request->flashSize != 0) return true;
  const uint64_t needed = neededFlashSize(request->entries);
  if (needed > flashSizeOfIndex(3)) {
    *error =
        QStringLiteral("the files need %1 bytes of flash, more than the largest (16M)").arg(needed);
    return false;
  }
  request->flashSize = size_t(needed);
  return true;
}

// value(0) yields an entry with an empty file when --config was not given. On success the
// request's configuration, programs, fonts and extra data are all replaced by what
// prepareBoardV2Request built, and the board-v2 lambda sends those.
bool loadBoardV2(CliRequest *request, QString *error) {
  BoardV2Request v2;
  if (!prepareBoardV2Request(request->configuration.value(0).file, request->bootFile,
                             request->factoryFile, request->entries, &v2, error)) {
    return false;
  }
  request->configuration = v2.configuration;
  request->programs = v2.programs;
  request->entries = v2.fonts;
  request->extraData = v2.extraData;
  return true;
}

// The machine's check: the report on standard output, status 1 when
// something needs fixing.
int runDoctor(const CliRequest &) {
  const QList<DoctorFinding> findings = SetupDoctor::examine(SetupDoctor::System::current());
  std::fputs(SetupDoctor::report(findings).toLocal8Bit().constData(), stdout);
  return SetupDoctor::allGood(findings) ? CliRunner::kSuccess : CliRunner::kFailed;
}

// The noun for a job's positional argument; only net-config gives its own.
constexpr const char *kFile = "a file";

// Each entry lists, in order: the name, the help group, how many files it takes, a noun for the
// file, a usage string, help text (each '\n' becomes an indented line in cliJobsHelp), option
// names, two flags, the KxJob, a prepare function, a load function or nullptr, and either a
// WorkController lambda or a run function. Port jobs other than pack emit a signal; pack, the
// network jobs and doctor run on their own. The table's order is the help's order within each
// group.
const CliJob kJobs[] = {
    {"test", CliJobGroup::Port, CliFiles::None, kFile, "",
     "ask the device for its identification text", nullptr, false, false, KxJob::CommunicationTest,
     prepareNothing, nullptr,
     [](WorkController &c, const CliRequest &r) { emit c.doCommunicationTest(r.port, r.proto); },
     nullptr},
    {"clear", CliJobGroup::Port, CliFiles::None, kFile, "", "clear the device's parameters",
     nullptr, false, false, KxJob::ClearParameters, prepareNothing, nullptr,
     [](WorkController &c, const CliRequest &r) { emit c.doClearParameters(r.port, r.proto); },
     nullptr},
    {"stop-at-boot", CliJobGroup::Port, CliFiles::None, kFile, "",
     "send \"a\" until the boot loader answers; restart the\n"
     "device meanwhile (Ctrl-C gives up)",
     nullptr, false, false, KxJob::StopAtBoot, prepareNothing, nullptr,
     [](WorkController &c, const CliRequest &r) { emit c.doStopAtBoot(r.port, r.proto); }, nullptr},
    {"read-flash", CliJobGroup::Port, CliFiles::None, kFile, "",
     "read --length bytes at --address with --command;\n"
     "a hex dump on standard output, or raw bytes to -o",
     nullptr, false, false, KxJob::ReadFlash, prepareReadFlash, nullptr,
     [](WorkController &c, const CliRequest &r) { emit c.doReadFlash(r.port, r.proto, r.read); },
     nullptr},
    {"update-program", CliJobGroup::Port, CliFiles::One, kFile, "FILE",
     "update the application program with FILE", nullptr, false, false, KxJob::UpdateProgram,
     prepareUpdateProgram, nullptr,
     [](WorkController &c, const CliRequest &r) {
       emit c.doUpdateProgram(r.port, r.proto, r.update);
     },
     nullptr},
    {"boot", CliJobGroup::Port, CliFiles::One, kFile, "FILE",
     "download the boot loader FILE into a bare chip of\n"
     "--cpu through the chip's serial boot protocol",
     nullptr, false, false, KxJob::DownloadBoot, prepareBoot, nullptr,
     [](WorkController &c, const CliRequest &r) { emit c.doDownloadBoot(r.port, r.proto, r.boot); },
     nullptr},
    {"write", CliJobGroup::Port, CliFiles::Many, kFile, "SPEC...",
     "write files into flash, one after another; SPEC is\n"
     "[[CMD:]ADDR=]FILE, or a FILE named \"(ADDR)name.bin\"\n"
     "that carries its address in hex",
     nullptr, true, true, KxJob::WriteFlash, prepareFileList, nullptr,
     [](WorkController &c, const CliRequest &r) {
       emit c.doWriteFlash(r.port, r.proto, r.entries);
     },
     nullptr},
    {"fonts", CliJobGroup::Port, CliFiles::Many, kFile, "SPEC...",
     "as write, the worker reading the font files itself", nullptr, false, true,
     KxJob::DownloadFonts, prepareFileList, nullptr,
     [](WorkController &c, const CliRequest &r) {
       emit c.doDownloadFonts(r.port, r.proto, r.entries);
     },
     nullptr},
    {"pack", CliJobGroup::Port, CliFiles::Many, kFile, "SPEC... -o FILE",
     "build the flash image of the files into FILE, without\n"
     "a port",
     nullptr, false, false, KxJob::DownloadBurnBoardFlash, preparePack, loadFlashSize, nullptr,
     runPack},
    {"burn-board", CliJobGroup::Port, CliFiles::Many, kFile, "SPEC...",
     "write the flash image of the files at 0 (command 0x2D)", nullptr, false, false,
     KxJob::DownloadBurnBoardFlash, prepareBurnBoard, loadFlashSize,
     [](WorkController &c, const CliRequest &r) {
       emit c.doDownloadBurnBoardFlash(r.port, r.proto, r.entries, r.flashSize);
     },
     nullptr},
    {"config-board", CliJobGroup::Port, CliFiles::Any, kFile, "[SPEC...]",
     "write a config board: --config (command 0xAD),\n"
     "--program SPECs (0x2D), the flash image of the font\n"
     "SPECs at 0 (0xED) and --internal-font (0x3D)",
     nullptr, false, false, KxJob::DownloadConfigBoardFlash, prepareConfigBoard, loadFlashSize,
     [](WorkController &c, const CliRequest &r) {
       emit c.doDownloadConfigBoardFlash(r.port, r.proto, !r.configuration.isEmpty(),
                                         r.configuration, !r.programs.isEmpty(), r.programs,
                                         !r.entries.isEmpty(), r.entries, r.flashSize,
                                         !r.internalFonts.isEmpty(), r.internalFonts);
     },
     nullptr},
    {"board-v2", CliJobGroup::Port, CliFiles::Any, kFile, "[SPEC...]",
     "write a V2 config board: --config (0xAD), --boot and\n"
     "--factory at the configuration's ISP_ADDR and\n"
     "APP_FAC_ADDR (0x2D), the font SPECs (0xED) and\n"
     "their table EXFONTTBL.ini (0xBD)",
     nullptr, false, false, KxJob::DownloadConfigBoardV2Flash, prepareBoardV2, loadBoardV2,
     [](WorkController &c, const CliRequest &r) {
       // Each part is passed as present, unlike config-board, because loadBoardV2 has already
       // filled them.
       emit c.doDownloadConfigBoardV2Flash(r.port, r.proto, true, r.configuration, true, r.programs,
                                           true, r.entries, true, r.extraData);
     },
     nullptr},
    {"search", CliJobGroup::Network, CliFiles::None, kFile, "",
     "list the printers that answer on every interface:\n"
     "interface, MAC, IP and name (--timeout, default\n"
     "3000 ms)",
     "timeout", false, false, KxJob{}, prepareSearch, nullptr, nullptr, runSearch},
    {"net-config", CliJobGroup::Network, CliFiles::One, "the printer's MAC", "MAC",
     "configure the printer with that MAC, each given\n"
     "setting in turn: --ip, --mask and --gateway\n"
     "together, or --dhcp; --name; --confirm. Requests\n"
     "go to 255.255.255.255:3289 from --local (default:\n"
     "any address), resent every --resend ms (default\n"
     "500) for --timeout ms each (default 3000)",
     "timeout local resend ip mask gateway dhcp name confirm", false, false, KxJob{},
     prepareNetConfig, nullptr, nullptr, runNetConfig},
    {"wifi", CliJobGroup::Network, CliFiles::None, kFile, "",
     "tell a Wi-Fi printer --ssid and --password (AirKiss)\n"
     "until it answers or --timeout ms (default 60000);\n"
     "Ctrl-C cancels",
     "timeout ssid password", false, false, KxJob{}, prepareWifi, nullptr, nullptr, runWifi},
    {"doctor", CliJobGroup::Machine, CliFiles::None, kFile, "",
     "check this machine's setup for printers and say how\n"
     "to fix what it finds",
     "", false, false, KxJob{}, prepareNothing, nullptr, nullptr, runDoctor},
};

// Each group's heading in the help.
const struct {
  CliJobGroup group;
  const char *heading;
} kGroups[] = {
    {CliJobGroup::Port, "Jobs:"},
    {CliJobGroup::Network, "Network printer jobs (no PORT; broadcasts on the local network):"},
    {CliJobGroup::Machine, "This machine (no PORT):"},
};

}  // namespace

// The match is exact and case-sensitive; a name not in kJobs gives nullptr.
const CliJob *findCliJob(const QString &name) {
  for (const CliJob &job : kJobs) {
    if (name == QLatin1String(job.name)) return &job;
  }
  return nullptr;
}

// Each usage is padded to 24 columns after two spaces, so help text starts at column 26, and its
// continuation lines get the same 26-space indent. leftJustified does not truncate, so a usage
// longer than 24 pushes its first line to the right. A blank line separates the groups. For
// example, "write SPEC..." is 13 characters and gets 11 spaces of padding.
QString cliJobsHelp() {
  // Names in a column of 24 after a 2-space indent; the text beside them.
  const QString indent(26, QLatin1Char(' '));
  QString help;
  for (const auto &group : kGroups) {
    if (!help.isEmpty()) help += QLatin1Char('\n');
    help += QLatin1String(group.heading) + QLatin1Char('\n');
    for (const CliJob &job : kJobs) {
      if (job.group != group.group) continue;
      QString usage = QLatin1String(job.name);
      if (*job.arguments != '\0') usage += QLatin1Char(' ') + QLatin1String(job.arguments);
      help += QStringLiteral("  ") + usage.leftJustified(24) +
              QString::fromUtf8(job.help).replace(QLatin1Char('\n'), QLatin1Char('\n') + indent) +
              QLatin1Char('\n');
    }
  }
  return help;
}
