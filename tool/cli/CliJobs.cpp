#include "CliJobs.h"

#include "BootCpuTypes.h"
#include "CliNumber.h"
#include "CliOptions.h"
#include "FlashFileName.h"
#include "KxProtocol.h"
#include "WorkController.h"

#include <QFileInfo>

namespace {

bool prepareNothing(const CliJobArguments &, CliRequest *, QString *) { return true; }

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

constexpr quint64 kMaxCommand = 0xFFFF;
constexpr quint64 kMaxAddress = 0xFFFFFFFF;

QString tooWide(const QString &what, const QString &text, const QString &spec, int bits) {
  return QStringLiteral("%1 '%2' in '%3' does not fit in %4 bits").arg(what, text, spec).arg(bits);
}

// "[[CMD:]ADDR=]FILE": an explicit command and address, or the address
// from a "(ADDR)name.bin" file name.
bool parseFileSpec(const QString &spec, int defaultCommand, KxWriteFlashParameters *entry,
                   QString *error) {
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
  if (!QFileInfo(spec).fileName().startsWith(QLatin1Char('('))) {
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
  return true;
}

bool prepareFileList(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  quint16 command = KxProtocol::kWriteFlash;
  if (arguments.commandGiven &&
      !parseCliOption(arguments.command, QStringLiteral("command"), &command, error)) {
    return false;
  }
  for (const QString &spec : arguments.files) {
    KxWriteFlashParameters entry;
    if (!parseFileSpec(spec, command, &entry, error)) return false;
    entry.file = QFileInfo(entry.file).absoluteFilePath();
    request->entries.append(entry);
  }
  return true;
}

void startWrite(WorkController &controller, const CliRequest &r) {
  // The window's jobs reach doWriteFlash through their own requests; here
  // it is the request itself, queued like the others.
  WorkObject *worker = controller.workObject();
  QMetaObject::invokeMethod(
      worker, [worker, r] { worker->doWriteFlash(r.port, r.proto, r.entries); },
      Qt::QueuedConnection);
}

const CliJob kJobs[] = {
    {"test", CliFiles::None, "", "ask the device for its identification text", false, false,
     KxJob::CommunicationTest, prepareNothing,
     [](WorkController &c, const CliRequest &r) { emit c.doCommunicationTest(r.port, r.proto); }},
    {"clear", CliFiles::None, "", "clear the device's parameters", false, false,
     KxJob::ClearParameters, prepareNothing,
     [](WorkController &c, const CliRequest &r) { emit c.doClearParameters(r.port, r.proto); }},
    {"stop-at-boot", CliFiles::None, "",
     "send \"a\" until the boot loader answers; restart the\n"
     "device meanwhile (Ctrl-C gives up)",
     false, false, KxJob::StopAtBoot, prepareNothing,
     [](WorkController &c, const CliRequest &r) { emit c.doStopAtBoot(r.port, r.proto); }},
    {"read-flash", CliFiles::None, "",
     "read --length bytes at --address with --command;\n"
     "a hex dump on standard output, or raw bytes to -o",
     false, false, KxJob::ReadFlash, prepareReadFlash,
     [](WorkController &c, const CliRequest &r) { emit c.doReadFlash(r.port, r.proto, r.read); }},
    {"update-program", CliFiles::One, "FILE", "update the application program with FILE", false,
     false, KxJob::UpdateProgram, prepareUpdateProgram,
     [](WorkController &c, const CliRequest &r) {
       emit c.doUpdateProgram(r.port, r.proto, r.update);
     }},
    {"boot", CliFiles::One, "FILE",
     "download the boot loader FILE into a bare chip of\n"
     "--cpu through the chip's serial boot protocol",
     false, false, KxJob::DownloadBoot, prepareBoot,
     [](WorkController &c, const CliRequest &r) {
       emit c.doDownloadBoot(r.port, r.proto, r.boot);
     }},
    {"write", CliFiles::Many, "SPEC...", "write files into flash, one after another", true, true,
     KxJob::WriteFlash, prepareFileList, startWrite},
    {"fonts", CliFiles::Many, "SPEC...", "as write, the worker reading the font files itself",
     false, true, KxJob::DownloadFonts, prepareFileList,
     [](WorkController &c, const CliRequest &r) {
       emit c.doDownloadFonts(r.port, r.proto, r.entries);
     }},
};

}  // namespace

const CliJob *findCliJob(const QString &name) {
  for (const CliJob &job : kJobs) {
    if (name == QLatin1String(job.name)) return &job;
  }
  return nullptr;
}

QString cliJobsHelp() {
  // Names in a column of 24 after a 2-space indent; the text beside them.
  const QString indent(26, QLatin1Char(' '));
  QString help;
  for (const CliJob &job : kJobs) {
    QString usage = QLatin1String(job.name);
    if (*job.arguments != '\0') usage += QLatin1Char(' ') + QLatin1String(job.arguments);
    help += QStringLiteral("  ") + usage.leftJustified(24) +
            QString::fromUtf8(job.help).replace(QLatin1Char('\n'), QLatin1Char('\n') + indent) +
            QLatin1Char('\n');
  }
  return help;
}
