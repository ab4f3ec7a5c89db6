/*
 * Turns quorvel-cli's arguments into a CliRequest and writes the help text. parseCliArguments runs
 * QCommandLineParser over every option in OptionSet. Unless the named job runs alone, it then
 * fills the port and protocol through parsePort. After that, parseJob checks files and options
 * against the job's CliJob row and calls its prepare function. prepareInputFiles is a later step:
 * once the request is complete it checks every file named, reads the entries when the job loads
 * them itself, and calls the job's load function.
 */
#include "CliOptions.h"

#include "CliNumber.h"
#include "InputFile.h"
#include "KxProtocol.h"
#include "PortOpenDiagnosis.h"

#include <QCommandLineParser>

#include <limits>

namespace {

// This is the --net-port default. cliHelpText repeats 5100 in its text, so both must change
// together.
constexpr int kDefaultNetPort = 5100;
// Up to 65535 packets of 65535 bytes keep the window's bytes, and the
// receive time-out computed from them, within 32 bits.
constexpr quint64 kMaxWindow = 65535;
// The serial rate is an int for the SDK; 0 would hang the line up.
constexpr quint64 kMaxBaud = std::numeric_limits<int>::max();

// Options with a default (baud, head, window and others) always have a value, so the code asks
// isSet wherever it must know whether one was given, as for baudGiven. An option's last name, the
// long one, names it in messages and keys it in CliJobArguments::network.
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
  QCommandLineOption verify{"verify", ""};
  QCommandLineOption cpu{"cpu", "", "type"};
  QCommandLineOption stopBits{"stop-bits", "", "count", "1"};
  QCommandLineOption flashSize{"flash-size", "", "size"};
  QCommandLineOption config{"config", "", "file"};
  QCommandLineOption program{"program", "", "spec"};
  QCommandLineOption internalFont{"internal-font", "", "file"};
  QCommandLineOption boot{"boot", "", "file"};
  QCommandLineOption factory{"factory", "", "file"};
  // The network jobs' own.
  QCommandLineOption timeout{"timeout", "", "ms"};
  QCommandLineOption local{"local", "", "address"};
  QCommandLineOption resend{"resend", "", "ms"};
  QCommandLineOption ip{"ip", "", "address"};
  QCommandLineOption mask{"mask", "", "mask"};
  QCommandLineOption gateway{"gateway", "", "address"};
  QCommandLineOption dhcp{"dhcp", ""};
  QCommandLineOption name{"name", "", "name"};
  QCommandLineOption confirm{"confirm", ""};
  QCommandLineOption ssid{"ssid", "", "name"};
  QCommandLineOption password{"password", "", "text"};
  QCommandLineOption help{{"h", "help"}, ""};
  QCommandLineOption version{{"V", "version"}, ""};

  // These options belong only to the network jobs, and optionNotTaken refuses them to any job
  // whose takes is null.
  QList<QCommandLineOption> network() const {
    return {timeout, local, resend, ip, mask, gateway, dhcp, name, confirm, ssid, password};
  }
  // Every option a job can be given.
  QList<QCommandLineOption> jobs() const {
    // This order is the order in which optionNotTaken checks options, so it decides which unwanted
    // option is reported first, whatever the command-line order.
    return QList<QCommandLineOption>{serial,      baud,    updateBaud,   net,        netPort,
                                     usb,         head,    window,       packetSize, sendTimeout,
                                     recvTimeout, retries, command,      address,    length,
                                     output,      verify,  cpu,          stopBits,   flashSize,
                                     config,      program, internalFont, boot,       factory} +
           network();
  }
};

// The first option given that the job does not take; empty when none.
QString optionNotTaken(const QCommandLineParser &parser, const OptionSet &o, const CliJob &job) {
  // Splitting an empty takes string yields one empty name, which matches no option. When takes is
  // null the list goes unused.
  const QStringList takes =
      QString::fromLatin1(job.takes != nullptr ? job.takes : "").split(QLatin1Char(' '));
  QStringList network;
  for (const QCommandLineOption &option : o.network()) network << option.names().last();
  for (const QCommandLineOption &option : o.jobs()) {
    if (!parser.isSet(option)) continue;
    const QString name = option.names().last();
    // A job with a takes list accepts exactly the listed options, port options included. A job
    // without one accepts every option except the network ones. Example: with takes "timeout", a
    // given --ip returns "ip".
    const bool taken = job.takes != nullptr ? takes.contains(name) : !network.contains(name);
    if (!taken) return name;
  }
  return QString();
}

// The value of an option as a number of type T within [min, max]; false
// with a message.
template <typename T>
bool number(const QCommandLineParser &parser, const QCommandLineOption &option, T *value,
            QString *error, quint64 min = 0, quint64 max = std::numeric_limits<T>::max()) {
  // Messages name the option by its long name, as in bad value 'x' for --window.
  return parseCliOption(parser.value(option), option.names().last(), value, error, min, max);
}

// As the port record counts them: 0 one, 1 one and a half, 2 two.
bool parseStopBits(const QString &text, int *stopBits, QString *error) {
  // The text must match exactly, so "1.0" or " 2" fail. The matching index is the code stored in
  // the port record.
  static const char *const kNames[] = {"1", "1.5", "2"};
  for (int count = 0; count < 3; ++count) {
    if (text == QLatin1String(kNames[count])) {
      *stopBits = count;
      return true;
    }
  }
  *error = QStringLiteral("bad value '%1' for --stop-bits (1, 1.5 or 2)").arg(text);
  return false;
}

bool parsePort(const QCommandLineParser &parser, const OptionSet &o, CliRequest *request,
               QString *error) {
  // Counting the three flags rejects both no port and two ports with the same message.
  const int chosen =
      int(parser.isSet(o.serial)) + int(parser.isSet(o.net)) + int(parser.isSet(o.usb));
  if (chosen != 1) {
    *error = QStringLiteral("choose one port: --serial, --net or --usb");
    return false;
  }
  quint32 baud = 0;
  quint32 updateBaud = 0;
  quint16 netPort = 0;
  // baud, update-baud and net-port have defaults, so they are parsed for every kind of port, and a
  // bad --baud fails even with --net. netPort's maximum is quint16's, 65535.
  if (!number(parser, o.baud, &baud, error, 1, kMaxBaud) ||
      !number(parser, o.updateBaud, &updateBaud, error, 1, kMaxBaud) ||
      !number(parser, o.netPort, &netPort, error)) {
    return false;
  }
  if (parser.isSet(o.serial)) {
    request->port = KxSerialPortConfiguration(parser.value(o.serial), static_cast<int>(baud));
    // Stop bits are read only for a serial port; the default "1" gives code 0.
    if (!parseStopBits(parser.value(o.stopBits), &request->port.stopBits, error)) return false;
  } else if (parser.isSet(o.net)) {
    // The address must pass isIpv4Address before the network port record is built.
    if (!PortOpenDiagnosis::isIpv4Address(parser.value(o.net))) {
      *error = QStringLiteral("bad value '%1' for --net (an IPv4 address such as 192.168.1.87)")
                   .arg(parser.value(o.net));
      return false;
    }
    request->port = KxNetPortConfiguration(parser.value(o.net), netPort);
  } else {
    request->port = KxUsbPortConfiguration(parser.value(o.usb));
  }

  // toUpper makes ff and af valid too. The message quotes the value as it was given.
  const QString head = parser.value(o.head).toUpper();
  if (head != QLatin1String("FF") && head != QLatin1String("AF")) {
    *error = QStringLiteral("bad value '%1' for --head (FF or AF)").arg(parser.value(o.head));
    return false;
  }
  quint32 window = 0;
  quint32 packetSize = 0;
  // Window and packet size are range-checked before the protocol defaults are built from them.
  if (!number(parser, o.window, &window, error, 1, kMaxWindow) ||
      !number(parser, o.packetSize, &packetSize, error, KxProtocol::kMinPacketSize,
              KxProtocol::kMaxPacketSize)) {
    return false;
  }
  const uint8_t headByte =
      head == QLatin1String("AF") ? KxProtocol::kAlternateHead : KxProtocol::kHead;
  // KxDefaultProtoParameters replaces the whole proto. The overrides below must therefore come
  // after it, and parseJob's proto.verify must be set after parsePort.
  request->proto =
      KxDefaultProtoParameters(static_cast<int>(updateBaud), headByte, window, packetSize);
  KxProtoParameters &proto = request->proto;
  // The timeouts and the retry count are replaced only when given; otherwise the defaults built
  // above remain.
  if (parser.isSet(o.sendTimeout) && !number(parser, o.sendTimeout, &proto.sendTimeout, error))
    return false;
  if (parser.isSet(o.recvTimeout) && !number(parser, o.recvTimeout, &proto.recvTimeout, error))
    return false;
  if (parser.isSet(o.retries) && !number(parser, o.retries, &proto.retryCount, error)) return false;
  return true;
}

bool parseJob(const QCommandLineParser &parser, const OptionSet &o, CliRequest *request,
              QString *error) {
  // The first positional argument names the job and the rest are its files; options may come after
  // them.
  QStringList files = parser.positionalArguments();
  if (files.isEmpty()) {
    *error = QStringLiteral("no job given");
    return false;
  }
  const QString name = files.takeFirst();
  const CliJob *job = findCliJob(name);
  // An unknown job takes no files: words after it are reported first.
  const CliFiles takes = job != nullptr ? job->files : CliFiles::None;
  // Example: "frob x" reports unexpected argument 'x' before unknown job 'frob'.
  if (takes == CliFiles::None && !files.isEmpty()) {
    *error = QStringLiteral("unexpected argument '%1'").arg(files.first());
    return false;
  }
  if (job == nullptr) {
    *error = QStringLiteral("unknown job '%1'").arg(name);
    return false;
  }
  // Any also accepts zero files. One and Many need at least one, and the message names what is
  // missing with the row's operand text.
  if ((takes == CliFiles::One || takes == CliFiles::Many) && files.isEmpty()) {
    *error = QStringLiteral("%1 needs %2").arg(name, QLatin1String(job->operand));
    return false;
  }
  // When a One job gets more than one file, the last extra word is named.
  if (takes == CliFiles::One && files.size() != 1) {
    *error = QStringLiteral("unexpected argument '%1'").arg(files.last());
    return false;
  }
  const QString notTaken = optionNotTaken(parser, o, *job);
  if (!notTaken.isEmpty()) {
    *error = QStringLiteral("%1 takes no --%2").arg(name, notTaken);
    return false;
  }
  // --verify and --cpu are checked after optionNotTaken, so a job whose takes list lacks them
  // reports "takes no" first.
  if (parser.isSet(o.verify) && !job->verifies) {
    *error = QStringLiteral("%1 cannot verify").arg(name);
    return false;
  }
  // --cpu is allowed only for a job whose worker request is DownloadBoot.
  if (parser.isSet(o.cpu) && job->request != KxJob::DownloadBoot) {
    *error = QStringLiteral("--cpu is for boot");
    return false;
  }
  request->job = job;
  // This is set after parsePort has assigned the whole proto, which would otherwise overwrite it.
  request->proto.verify = parser.isSet(o.verify);
  CliJobArguments arguments;
  arguments.files = files;
  arguments.commandGiven = parser.isSet(o.command);
  arguments.command = parser.value(o.command);
  arguments.address = parser.value(o.address);
  arguments.length = parser.value(o.length);
  arguments.output = parser.value(o.output);
  arguments.cpuGiven = parser.isSet(o.cpu);
  arguments.cpu = parser.value(o.cpu);
  arguments.baudGiven = parser.isSet(o.baud);
  arguments.stopBitsGiven = parser.isSet(o.stopBits);
  arguments.flashSizeGiven = parser.isSet(o.flashSize);
  arguments.flashSize = parser.value(o.flashSize);
  arguments.configFile = parser.value(o.config);
  arguments.programs = parser.values(o.program);
  arguments.internalFont = parser.value(o.internalFont);
  arguments.bootFile = parser.value(o.boot);
  arguments.factoryFile = parser.value(o.factory);
  // Only the network options that were given enter the map, so contains() in the prepare functions
  // means the option was given.
  for (const QCommandLineOption &option : o.network()) {
    if (parser.isSet(option)) arguments.network.insert(option.names().last(), parser.value(option));
  }
  // prepare runs last, after every general check, and its error message is the one returned.
  return job->prepare(arguments, request, error);
}

}  // namespace

CliParse parseCliArguments(const QStringList &arguments, CliRequest *request, QString *error) {
  const OptionSet o;
  QCommandLineParser parser;
  // Single-dash words are split into short options rather than read as long ones. Options may also
  // follow the job and its files, as in net-config MAC --local.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  parser.addOptions(o.jobs() << o.help << o.version);
  // parse expects the program name first, so one is prepended. Its error messages are
  // QCommandLineParser's own text.
  if (!parser.parse(QStringList{QStringLiteral("quorvel-cli")} + arguments)) {
    *error = parser.errorText();
    return CliParse::Error;
  }
  // Help and then version are answered before any port or job check, so they work on an otherwise
  // incomplete command line.
  if (parser.isSet(o.help)) return CliParse::Help;
  if (parser.isSet(o.version)) return CliParse::Version;

  // A job that runs alone (pack, the network jobs, doctor) takes no port.
  const CliJob *job = findCliJob(parser.positionalArguments().value(0));
  // An unknown job name needs a port, so a port error comes before parseJob's unknown-job error.
  // Example: "quorvel-cli frob" fails with choose one port.
  const bool needsPort = job == nullptr || job->runAlone == nullptr;
  // A port error stops before parseJob runs. A job that runs alone reaches parseJob without
  // parsePort touching the request's port or proto.
  if ((needsPort && !parsePort(parser, o, request, error)) ||
      !parseJob(parser, o, request, error)) {
    return CliParse::Error;
  }
  return CliParse::Run;
}

bool prepareInputFiles(CliRequest *request, QString *error) {
  QStringList files;
  // Every file the request names is checked before any is read, so a bad second file fails before
  // the first is loaded. Empty names are fields the job does not use.
  for (const QList<KxWriteFlashParameters> *list :
       {&request->configuration, &request->programs, &request->entries, &request->internalFonts}) {
    for (const KxWriteFlashParameters &entry : *list) files.append(entry.file);
  }
  files << request->update.programFile << request->boot.bootFile << request->bootFile
        << request->factoryFile;
  for (const QString &file : files) {
    if (file.isEmpty()) continue;
    *error = inputFileProblem(file);
    if (!error->isEmpty()) return false;
  }
  // Only the entries are read here, and only for jobs marked loadsFiles. The other lists are left
  // to the worker or to load.
  if (request->job->loadsFiles) {
    for (KxWriteFlashParameters &entry : request->entries) {
      if (!readInputFile(entry.file, &entry.data, error)) return false;
    }
  }
  // load, when present, runs after every file has passed the checks and the entries hold their
  // data.
  return request->job->load == nullptr || request->job->load(request, error);
}

// The job sections from cliJobsHelp sit between the usage lines and the port options. The defaults
// written in this text, such as 9600, 115200, 5100, FF, 256 and 0x100, repeat those given in
// OptionSet and must be changed with them.
QString cliHelpText() {
  return QStringLiteral(R"(Usage: quorvel-cli PORT [OPTION]... JOB [FILE]...
  or:  quorvel-cli search|net-config MAC|wifi [OPTION]...
  or:  quorvel-cli doctor
Service Morvane printers through their update protocol: test the link,
clear parameters, catch the boot loader, read flash, update the program
and write files into flash; download boot loaders into bare chips; find,
configure and provision network printers. The doctor checks this machine's setup
for printers (drivers, device access, udev rules, programs holding ports,
network) and says how to fix what it finds.

)") + cliJobsHelp() +
         QStringLiteral(R"(
Port (exactly one):
  -s, --serial=PATH       serial port, e.g. /dev/ttyUSB0 (a bare name gets /dev/)
  -b, --baud=RATE         serial rate the device listens at (default 9600;
                          for boot, the chip's: see --cpu)
  -B, --update-baud=RATE  serial rate for long transfers: the device and the
                          port switch to it and back (default 115200)
  -n, --net=ADDRESS       printer's IPv4 address, over UDP
  -P, --net-port=PORT     printer's UDP port (default 5100)
  -u, --usb=NAME          USB printer port name
      --stop-bits=N       serial stop bits: 1, 1.5 (sent as 2) or 2 (default 1;
                          for boot, the chip's: see --cpu)

Protocol:
      --head=FF|AF        head byte of every packet (default FF)
  -w, --window=COUNT      packets per window, 1 to 65535 (default 1)
      --packet-size=BYTES data bytes per packet, 256 to 65535 (default 256;
                          over USB the device may ask for more)
      --send-timeout=MS   per packet write (default 60000)
      --recv-timeout=MS   per reply or window (default
                          (COUNT * BYTES / 256 + 10) * 100)
      --retries=COUNT     attempts per exchange or window (default 20)

Job options:
  -c, --command=CODE      read-flash command (default 0x2C); the command of
                          SPECs without one (default 0x2D; config-board and
                          board-v2 0xED)
  -a, --address=ADDRESS   read-flash start address (default 0)
  -l, --length=BYTES      read-flash length (default 0x100)
  -o, --output=FILE       read-flash: write the bytes read to FILE; pack: the
                          image file
      --flash-size=SIZE   pack, burn-board, config-board: the flash image's
                          size, 2M, 4M, 8M or 16M (default the smallest that
                          holds the files)
      --config=FILE       config-board, board-v2: the board's configuration
      --program=SPEC      config-board: a program file (repeatable); without
                          an address "boot" names go to 0x40000, "ForFlashTest"
                          names to 0x100000, others to 0x200000
      --internal-font=FILE config-board: the internal font file
      --boot=FILE         board-v2: the boot loader, at ISP_ADDR
      --factory=FILE      board-v2: the factory program, at APP_FAC_ADDR
      --verify            write, fonts: read each file back (command 0x2C)
                          after writing it and write again the packets that
                          differ, up to --retries attempts in all; not for
                          update-program, whose program area cannot be read
      --cpu=TYPE          boot: the chip, LPC (57600 baud), YC3121 (921600
                          baud, 2 stop bits), N32G020 (115200 baud) or
                          N32G020_WITHBOOT (115200 baud: an N32G020 board
                          whose firmware is first told, at 9600 baud, to
                          enter the boot loader; Ctrl-C gives up waiting)

  -h, --help              show this help and exit
  -V, --version           show the version and exit

Numbers take a 0x prefix for hexadecimal and a leading 0 for octal.
Messages go to standard error: progress as one live line with rate and time
left on a terminal; otherwise a transfer's first and last progress lines and
at most one a second between them. Data (the read-flash dump) goes to
standard output.

Exit status: 0 when the job reported success (doctor: nothing to fix), 1
when it failed, 2 on a bad command line, 130 when interrupted.

Examples:
  quorvel-cli -n 192.168.1.87 test
  quorvel-cli -s /dev/ttyUSB0 -B 1500000 update-program app.bin
  quorvel-cli -u "VID:0x0483,PID:0x5720" write "(1A0000)gb2312.bin" 0x0=logo.bin
  quorvel-cli -n 192.168.1.87 read-flash -a 0x1A0000 -l 0x100000 -o fonts.bin
  quorvel-cli net-config 00-1A-2B-3C-4D-5E --local 192.168.1.20 --name Kitchen
  quorvel-cli -s /dev/ttyUSB0 boot --cpu LPC boot.bin
  quorvel-cli pack --flash-size=4M "(0)gb2312.bin" "(1A0000)ascii.bin" -o flash.bin
)");
}
