#include "CliOptions.h"

#include "FlashFileName.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

constexpr int kDefaultNetPort = 5100;

struct OptionSet {
  QCommandLineOption serial{{"s", "serial"}, "", "path"};
  QCommandLineOption baud{{"b", "baud"}, "", "rate", "9600"};
  QCommandLineOption updateBaud{{"B", "update-baud"}, "", "rate", "115200"};
  QCommandLineOption net{{"n", "net"}, "", "address"};
  QCommandLineOption netPort{{"P", "net-port"}, "", "port", QString::number(kDefaultNetPort)};
  QCommandLineOption usb{{"u", "usb"}, "", "name"};
  QCommandLineOption head{"head", "", "byte", "FF"};
  QCommandLineOption window{{"w", "window"}, "", "count", "1"};
  QCommandLineOption packetSize{"packet-size", "", "bytes", "256"};
  QCommandLineOption sendTimeout{"send-timeout", "", "ms"};
  QCommandLineOption recvTimeout{"recv-timeout", "", "ms"};
  QCommandLineOption retries{"retries", "", "count"};
  QCommandLineOption command{{"c", "command"}, "", "code"};
  QCommandLineOption address{{"a", "address"}, "", "address", "0"};
  QCommandLineOption length{{"l", "length"}, "", "bytes", "0x100"};
  QCommandLineOption output{{"o", "output"}, "", "file"};
  QCommandLineOption help{{"h", "help"}, ""};
  QCommandLineOption version{{"V", "version"}, ""};

  QList<QCommandLineOption> all() const {
    return {serial, baud,        updateBaud,  net,     netPort, usb,    head,
            window, packetSize,  sendTimeout, recvTimeout, retries, command, address,
            length, output,      help,        version};
  }
};

// A number as the tool's dialogs take it: "0x" hexadecimal, a leading "0"
// octal, otherwise decimal; within [0, max].
bool parseNumber(const QString &text, quint64 max, quint64 *value) {
  bool ok = false;
  const qulonglong number = text.trimmed().toULongLong(&ok, 0);
  if (!ok || number > max || text.trimmed().startsWith(QLatin1Char('-'))) return false;
  *value = number;
  return true;
}

class Parser {
 public:
  Parser(const QCommandLineParser &parser, QString *error) : parser_(parser), error_(error) {}

  bool number(const QCommandLineOption &option, quint64 max, quint64 *value) {
    const QString text = parser_.value(option);
    if (parseNumber(text, max, value)) return true;
    *error_ = QStringLiteral("bad value '%1' for --%2").arg(text, option.names().last());
    return false;
  }

  template <typename T>
  bool number(const QCommandLineOption &option, T *value) {
    quint64 wide = 0;
    if (!number(option, static_cast<quint64>(std::numeric_limits<T>::max()), &wide)) return false;
    *value = static_cast<T>(wide);
    return true;
  }

 private:
  const QCommandLineParser &parser_;
  QString *error_;
};

// "[[CMD:]ADDR=]FILE": an explicit command and address, or the address
// from a "(ADDR)name.bin" file name.
bool parseFileSpec(const QString &spec, int defaultCommand, KxWriteFlashParameters *entry,
                   QString *error) {
  entry->command = defaultCommand;
  const int equals = spec.indexOf(QLatin1Char('='));
  if (equals > 0) {
    const QString head = spec.left(equals);
    const int colon = head.indexOf(QLatin1Char(':'));
    quint64 command = static_cast<quint64>(defaultCommand);
    quint64 address = 0;
    const bool ok = (colon < 0 || parseNumber(head.left(colon), 0xFFFF, &command)) &&
                    parseNumber(head.mid(colon + 1), 0xFFFFFFFFu, &address);
    if (ok) {
      entry->command = static_cast<int>(command);
      entry->parameter = static_cast<uint32_t>(address);
      entry->file = spec.mid(equals + 1);
      return true;
    }
  }
  entry->file = spec;
  if (!QFileInfo(spec).fileName().startsWith(QLatin1Char('('))) {
    *error = QStringLiteral("no flash address for '%1': give ADDR=FILE or name it "
                            "(ADDR)name.bin")
                 .arg(spec);
    return false;
  }
  entry->parameter = flashAddressFromFileName(spec);
  return true;
}

// The progress hint the worker shows while it sends a file.
QString hintOf(const QString &file) { return QFileInfo(file).fileName() + QStringLiteral("..."); }

bool parsePort(const QCommandLineParser &parser, const OptionSet &o, Parser &numbers,
               CliRequest *request, QString *error) {
  const int chosen = int(parser.isSet(o.serial)) + int(parser.isSet(o.net)) +
                     int(parser.isSet(o.usb));
  if (chosen != 1) {
    *error = QStringLiteral("choose one port: --serial, --net or --usb");
    return false;
  }
  quint32 baud = 0;
  quint32 updateBaud = 0;
  quint16 netPort = 0;
  if (!numbers.number(o.baud, &baud) || !numbers.number(o.updateBaud, &updateBaud) ||
      !numbers.number(o.netPort, &netPort)) {
    return false;
  }
  if (baud > 0x7FFFFFFF || updateBaud > 0x7FFFFFFF) {
    *error = QStringLiteral("baud rate out of range");
    return false;
  }
  if (parser.isSet(o.serial)) {
    request->port = KxSerialPortConfiguration(parser.value(o.serial), static_cast<int>(baud));
  } else if (parser.isSet(o.net)) {
    request->port = KxNetPortConfiguration(parser.value(o.net), netPort);
  } else {
    request->port = KxUsbPortConfiguration(parser.value(o.usb));
  }

  const QString head = parser.value(o.head).toUpper();
  if (head != QLatin1String("FF") && head != QLatin1String("AF")) {
    *error = QStringLiteral("bad value '%1' for --head (FF or AF)").arg(parser.value(o.head));
    return false;
  }
  quint32 window = 0;
  quint32 packetSize = 0;
  if (!numbers.number(o.window, &window) || !numbers.number(o.packetSize, &packetSize)) {
    return false;
  }
  request->proto = KxDefaultProtoParameters(static_cast<int>(updateBaud),
                                            head == QLatin1String("AF") ? 0xAF : 0xFF, window,
                                            packetSize);
  if (parser.isSet(o.sendTimeout) && !numbers.number(o.sendTimeout, &request->proto.sendTimeout))
    return false;
  if (parser.isSet(o.recvTimeout) && !numbers.number(o.recvTimeout, &request->proto.recvTimeout))
    return false;
  if (parser.isSet(o.retries) && !numbers.number(o.retries, &request->proto.retryCount))
    return false;
  return true;
}

bool parseJob(const QCommandLineParser &parser, const OptionSet &o, Parser &numbers,
              CliRequest *request, QString *error) {
  QStringList args = parser.positionalArguments();
  if (args.isEmpty()) {
    *error = QStringLiteral("no job given");
    return false;
  }
  const QString job = args.takeFirst();
  request->jobName = job;
  const bool takesFiles = job == QLatin1String("update-program") ||
                          job == QLatin1String("write") || job == QLatin1String("fonts");
  if (!takesFiles && !args.isEmpty()) {
    *error = QStringLiteral("unexpected argument '%1'").arg(args.first());
    return false;
  }
  if (takesFiles && args.isEmpty()) {
    *error = QStringLiteral("%1 needs a file").arg(job);
    return false;
  }

  if (job == QLatin1String("test")) {
    request->job = CliJob::Test;
  } else if (job == QLatin1String("clear")) {
    request->job = CliJob::Clear;
  } else if (job == QLatin1String("stop-at-boot")) {
    request->job = CliJob::StopAtBoot;
  } else if (job == QLatin1String("read-flash")) {
    request->job = CliJob::ReadFlash;
    request->read.command = 0x2C;
    if ((parser.isSet(o.command) && !numbers.number(o.command, &request->read.command)) ||
        !numbers.number(o.address, &request->read.parameter) ||
        !numbers.number(o.length, &request->read.length)) {
      return false;
    }
    request->outputFile = parser.value(o.output);
    request->transferSizes.insert(QStringLiteral("Reading..."), request->read.length);
  } else if (job == QLatin1String("update-program")) {
    if (args.size() != 1) {
      *error = QStringLiteral("update-program takes one file");
      return false;
    }
    request->job = CliJob::UpdateProgram;
    // The window's program update: begin/end 0x2F, data 0x2E.
    request->update.beginEndCommand = 0x2F;
    request->update.dataCommand = 0x2E;
    request->update.programFile = QFileInfo(args.first()).absoluteFilePath();
    request->transferSizes.insert(hintOf(request->update.programFile),
                                  QFileInfo(args.first()).size());
  } else if (job == QLatin1String("write") || job == QLatin1String("fonts")) {
    request->job = job == QLatin1String("write") ? CliJob::Write : CliJob::Fonts;
    quint16 command = 0x2D;
    if (parser.isSet(o.command) && !numbers.number(o.command, &command)) return false;
    for (const QString &spec : args) {
      KxWriteFlashParameters entry;
      if (!parseFileSpec(spec, command, &entry, error)) return false;
      entry.file = QFileInfo(entry.file).absoluteFilePath();
      request->transferSizes.insert(hintOf(entry.file), QFileInfo(entry.file).size());
      request->entries.append(entry);
    }
  } else {
    *error = QStringLiteral("unknown job '%1'").arg(job);
    return false;
  }
  return true;
}

}  // namespace

CliParse parseCliArguments(const QStringList &arguments, CliRequest *request, QString *error) {
  const OptionSet o;
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  parser.addOptions(o.all());
  if (!parser.parse(QStringList{QStringLiteral("quorvel-cli")} + arguments)) {
    *error = parser.errorText();
    return CliParse::Error;
  }
  if (parser.isSet(o.help)) return CliParse::Help;
  if (parser.isSet(o.version)) return CliParse::Version;

  Parser numbers(parser, error);
  if (!parsePort(parser, o, numbers, request, error) ||
      !parseJob(parser, o, numbers, request, error)) {
    return CliParse::Error;
  }
  return CliParse::Run;
}

bool loadWriteData(CliRequest *request, QString *error) {
  if (request->job != CliJob::Write) return true;
  for (KxWriteFlashParameters &entry : request->entries) {
    QFile file(entry.file);
    if (file.open(QIODevice::ReadOnly)) entry.data = file.readAll();
    if (entry.data.isEmpty()) {
      *error = QStringLiteral("Unable Read File %1").arg(entry.file);
      return false;
    }
  }
  return true;
}

QString cliHelpText() {
  return QStringLiteral(R"(Usage: quorvel-cli PORT [OPTION]... JOB [FILE]...
Service Morvane printers through their update protocol: test the link,
clear parameters, catch the boot loader, read flash, update the program
and write files into flash.

Jobs:
  test                    ask the device for its identification text
  clear                   clear the device's parameters
  stop-at-boot            send "a" until the boot loader answers; restart the
                          device meanwhile (Ctrl-C gives up)
  read-flash              read --length bytes at --address with --command;
                          a hex dump on standard output, or raw bytes to -o
  update-program FILE     update the application program with FILE
  write SPEC...           write files into flash, one after another
  fonts SPEC...           as write, the worker reading the font files itself
                          SPEC is [[CMD:]ADDR=]FILE, or a FILE named
                          "(ADDR)name.bin" that carries its address in hex

Port (exactly one):
  -s, --serial=PATH       serial port, e.g. /dev/ttyUSB0 (a bare name gets /dev/)
  -b, --baud=RATE         serial rate the device listens at (default 9600)
  -B, --update-baud=RATE  serial rate for long transfers: the device and the
                          port switch to it and back (default 115200)
  -n, --net=ADDRESS       printer's IPv4 address, over UDP
  -P, --net-port=PORT     printer's UDP port (default 5100)
  -u, --usb=NAME          USB printer port name

Protocol:
      --head=FF|AF        head byte of every packet (default FF)
  -w, --window=COUNT      packets per window (default 1)
      --packet-size=BYTES data bytes per packet, 256 to 65535 (default 256;
                          over USB the device may ask for more)
      --send-timeout=MS   per packet write (default 60000)
      --recv-timeout=MS   per reply or window (default
                          (COUNT * BYTES / 256 + 10) * 100)
      --retries=COUNT     attempts per exchange or window (default 20)

Job options:
  -c, --command=CODE      read-flash command (default 0x2C); write and fonts
                          command for SPECs without one (default 0x2D)
  -a, --address=ADDRESS   read-flash start address (default 0)
  -l, --length=BYTES      read-flash length (default 0x100)
  -o, --output=FILE       read-flash: write the bytes read to FILE

  -h, --help              show this help and exit
  -V, --version           show the version and exit

Numbers take a 0x prefix for hexadecimal and a leading 0 for octal.
Messages go to standard error: progress as one live line with rate and time
left on a terminal, one line per step otherwise. Data (the read-flash dump)
goes to standard output.

Exit status: 0 when the job reported success, 1 when it failed, 2 on a bad
command line, 130 when interrupted.

Examples:
  quorvel-cli -n 192.168.1.87 test
  quorvel-cli -s /dev/ttyUSB0 -B 1500000 update-program app.bin
  quorvel-cli -u "VID:0x0483,PID:0x5720" write "(1A0000)gb2312.bin" 0x0=logo.bin
  quorvel-cli -n 192.168.1.87 read-flash -a 0x1A0000 -l 0x100000 -o fonts.bin
)");
}
