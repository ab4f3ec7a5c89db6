#include "CliNetJobs.h"

#include "CliNumber.h"
#include "CliRunner.h"
#include "PortOpenDiagnosis.h"

#include <morvane.h>

#include <QCommandLineParser>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace {

const char *const kJobs[] = {"search", "net-config", "wifi"};
// Where configuration requests go: every printer on the link hears them and
// the one with the MAC answers.
const char *const kBroadcast = "255.255.255.255";
constexpr unsigned short kConfigPort = 3289;

struct NetOptions {
  QCommandLineOption timeout{"timeout", "", "ms"};
  QCommandLineOption local{"local", "", "address"};
  QCommandLineOption resend{"resend", "", "ms", "500"};
  QCommandLineOption ip{"ip", "", "address"};
  QCommandLineOption mask{"mask", "", "mask"};
  QCommandLineOption gateway{"gateway", "", "address"};
  QCommandLineOption dhcp{"dhcp", ""};
  QCommandLineOption name{"name", "", "name"};
  QCommandLineOption confirm{"confirm", ""};
  QCommandLineOption ssid{"ssid", "", "name"};
  QCommandLineOption password{"password", "", "text", ""};

  QList<QCommandLineOption> all() const {
    return {timeout, local, resend, ip, mask, gateway, dhcp, name, confirm, ssid, password};
  }
};

void say(const QString &line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); }

int usageError(const QString &message) {
  std::fprintf(stderr, "quorvel-cli: %s\nTry 'quorvel-cli --help' for more information.\n",
               message.toLocal8Bit().constData());
  return CliRunner::kUsage;
}

// Runs call on a thread of its own; the first SIGINT or SIGTERM meanwhile
// runs cancel. True when one came.
bool runCancellable(const std::function<void()> &call, const std::function<void()> &cancel) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigset_t old;
  // Blocked before the thread starts, so that the SDK's threads inherit it
  // and only the wait below takes them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, &old);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    call();
    done.store(true);
  });
  bool interrupted = false;
  const timespec slice{0, 20 * 1000 * 1000};
  while (!done.load()) {
    if (sigtimedwait(&stopSignals, nullptr, &slice) > 0 && !interrupted) {
      interrupted = true;
      cancel();
    }
  }
  worker.join();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return interrupted;
}

// One row per interface, MAC and address: the name a printer gives wins
// over the address that stands in for it.
class SearchTable {
 public:
  static void found(const char *local, const char *mac, const char *ip, const char *name,
                    void *context) {
    auto *self = static_cast<SearchTable *>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    QString &kept = self->rows_[std::make_tuple(QString::fromUtf8(local), QString::fromUtf8(mac),
                                                QString::fromUtf8(ip))];
    const QString given = QString::fromUtf8(name);
    if (kept.isEmpty() || given != QString::fromUtf8(ip)) kept = given;
  }

  bool empty() const { return rows_.empty(); }

  void print() const {
    std::printf("%-16s %-18s %-16s %s\n", "INTERFACE", "MAC", "IP", "NAME");
    for (const auto &row : rows_) {
      std::printf("%-16s %-18s %-16s %s\n", std::get<0>(row.first).toLocal8Bit().constData(),
                  std::get<1>(row.first).toLocal8Bit().constData(),
                  std::get<2>(row.first).toLocal8Bit().constData(),
                  row.second.toUtf8().constData());
    }
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
  std::map<std::tuple<QString, QString, QString>, QString> rows_;
};

int search(const QCommandLineParser &parser, const NetOptions &o) {
  unsigned timeout = 3000;
  QString error;
  if (parser.isSet(o.timeout) &&
      !parseCliOption(parser.value(o.timeout), QStringLiteral("timeout"), &timeout, &error))
    return usageError(error);
  SearchTable table;
  int cancel = 0;
  const bool interrupted =
      runCancellable([&] { MV_Port_EnumNetPrinter(timeout, &cancel, &SearchTable::found, &table); },
                     [&] { __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED); });
  if (!table.empty()) table.print();
  if (interrupted) return CliRunner::kInterrupted;
  if (table.empty()) {
    say(QStringLiteral("quorvel-cli: no network printer answered"));
    return CliRunner::kFailed;
  }
  return CliRunner::kSuccess;
}

bool isMac(const QString &text) {
  static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{2}([-:][0-9A-Fa-f]{2}){5}$"));
  return mac.match(text).hasMatch();
}

int netConfig(const QCommandLineParser &parser, const NetOptions &o, const QString &mac) {
  if (!isMac(mac))
    return usageError(
        QStringLiteral("bad MAC '%1' (six hex pairs, e.g. 00-1A-2B-3C-4D-5E)").arg(mac));
  const bool staticAddress = parser.isSet(o.ip) || parser.isSet(o.mask) || parser.isSet(o.gateway);
  if (staticAddress && parser.isSet(o.dhcp))
    return usageError(QStringLiteral("give --ip, --mask and --gateway, or --dhcp"));
  if (staticAddress && !(parser.isSet(o.ip) && parser.isSet(o.mask) && parser.isSet(o.gateway)))
    return usageError(QStringLiteral("--ip, --mask and --gateway go together"));
  if (!staticAddress && !parser.isSet(o.dhcp) && !parser.isSet(o.name) && !parser.isSet(o.confirm))
    return usageError(
        QStringLiteral("nothing to do: give --ip/--mask/--gateway, --dhcp, --name "
                       "or --confirm"));
  for (const QCommandLineOption *option : {&o.ip, &o.mask, &o.gateway, &o.local}) {
    if (parser.isSet(*option) && !PortOpenDiagnosis::isIpv4Address(parser.value(*option)))
      return usageError(QStringLiteral("bad value '%1' for --%2 (an IPv4 address)")
                            .arg(parser.value(*option), option->names().first()));
  }
  unsigned timeout = 3000;
  unsigned resend = 0;
  QString error;
  if ((parser.isSet(o.timeout) &&
       !parseCliOption(parser.value(o.timeout), QStringLiteral("timeout"), &timeout, &error)) ||
      !parseCliOption(parser.value(o.resend), QStringLiteral("resend"), &resend, &error, 1))
    return usageError(error);

  const QByteArray local = parser.value(o.local).toLatin1();
  const QByteArray macText = mac.toLatin1();
  // Each step in the order a technician would take them; all are tried.
  struct Step {
    QString what;
    std::function<int()> call;
  };
  QList<Step> steps;
  if (staticAddress || parser.isSet(o.dhcp)) {
    const bool dhcp = parser.isSet(o.dhcp);
    const QByteArray ip = dhcp ? "0.0.0.0" : parser.value(o.ip).toLatin1();
    const QByteArray mask = dhcp ? "0.0.0.0" : parser.value(o.mask).toLatin1();
    const QByteArray gateway = dhcp ? "0.0.0.0" : parser.value(o.gateway).toLatin1();
    steps.append({dhcp ? QStringLiteral("Automatic address (DHCP)")
                       : QStringLiteral("Address %1, mask %2, gateway %3")
                             .arg(QString::fromLatin1(ip), QString::fromLatin1(mask),
                                  QString::fromLatin1(gateway)),
                  [=] {
                    return MV_UDPBroadcast_ConfigIP(local.constData(), 0, kBroadcast, kConfigPort,
                                                    macText.constData(), dhcp ? 0 : 1,
                                                    ip.constData(), mask.constData(),
                                                    gateway.constData(), resend, timeout);
                  }});
  }
  if (parser.isSet(o.name)) {
    const QByteArray name = parser.value(o.name).toUtf8();
    steps.append({QStringLiteral("Name \"%1\"").arg(parser.value(o.name)), [=] {
                    return MV_UDPBroadcast_ConfigName(local.constData(), 0, kBroadcast, kConfigPort,
                                                      macText.constData(), name.constData(), resend,
                                                      timeout);
                  }});
  }
  if (parser.isSet(o.confirm)) {
    steps.append({QStringLiteral("Confirm configuration"), [=] {
                    return MV_UDPBroadcast_ConfirmConfiguration(local.constData(), 0, kBroadcast,
                                                                kConfigPort, macText.constData(),
                                                                resend, timeout);
                  }});
  }
  bool allDone = true;
  for (const Step &step : steps) {
    const bool done = step.call() == 1;
    say(QStringLiteral("%1: %2").arg(
        step.what, done ? QStringLiteral("done") : QStringLiteral("no answer from %1").arg(mac)));
    allDone = allDone && done;
  }
  if (!allDone) say(QStringLiteral("quorvel-cli: net-config failed"));
  return allDone ? CliRunner::kSuccess : CliRunner::kFailed;
}

int wifi(const QCommandLineParser &parser, const NetOptions &o) {
  if (!parser.isSet(o.ssid)) return usageError(QStringLiteral("wifi needs --ssid"));
  unsigned timeout = 60000;
  QString error;
  if (parser.isSet(o.timeout) &&
      !parseCliOption(parser.value(o.timeout), QStringLiteral("timeout"), &timeout, &error))
    return usageError(error);
  const QByteArray ssid = parser.value(o.ssid).toUtf8();
  const QByteArray password = parser.value(o.password).toUtf8();
  say(QStringLiteral("Sending the network \"%1\" until the printer answers...")
          .arg(parser.value(o.ssid)));
  int result = 0;
  const bool interrupted = runCancellable(
      [&] { result = MV_Airkiss_ConfigWireless(ssid.constData(), password.constData(), timeout); },
      [] { MV_Airkiss_CancelConfig(); });
  if (interrupted) {
    say(QStringLiteral("quorvel-cli: wifi interrupted"));
    return CliRunner::kInterrupted;
  }
  say(result == 1 ? QStringLiteral("The printer joined the network")
                  : QStringLiteral("quorvel-cli: wifi failed: no printer answered"));
  return result == 1 ? CliRunner::kSuccess : CliRunner::kFailed;
}

}  // namespace

bool isCliNetJob(const QStringList &arguments) {
  // Help and version are the main command line's.
  for (const char *option : {"-h", "--help", "-V", "--version"})
    if (arguments.contains(QLatin1String(option))) return false;
  for (const char *job : kJobs)
    if (arguments.contains(QLatin1String(job))) return true;
  return false;
}

int runCliNetJob(const QStringList &arguments) {
  const NetOptions o;
  QCommandLineParser parser;
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  parser.addOptions(o.all());
  if (!parser.parse(QStringList{QStringLiteral("quorvel-cli")} + arguments))
    return usageError(parser.errorText());
  QStringList words = parser.positionalArguments();
  const QString job = words.takeFirst();
  // The options each job takes; any other is a mistake.
  const std::map<QString, QStringList> takes = {
      {QStringLiteral("search"), {QStringLiteral("timeout")}},
      {QStringLiteral("net-config"),
       {QStringLiteral("timeout"), QStringLiteral("local"), QStringLiteral("resend"),
        QStringLiteral("ip"), QStringLiteral("mask"), QStringLiteral("gateway"),
        QStringLiteral("dhcp"), QStringLiteral("name"), QStringLiteral("confirm")}},
      {QStringLiteral("wifi"),
       {QStringLiteral("timeout"), QStringLiteral("ssid"), QStringLiteral("password")}},
  };
  const auto allowed = takes.find(job);
  if (allowed == takes.end()) return usageError(QStringLiteral("unknown job '%1'").arg(job));
  for (const QString &name : parser.optionNames()) {
    if (!allowed->second.contains(name))
      return usageError(QStringLiteral("%1 takes no --%2").arg(job, name));
  }
  const int wantedWords = job == QLatin1String("net-config") ? 1 : 0;
  if (words.size() != wantedWords) {
    return usageError(wantedWords == 1 && words.isEmpty()
                          ? QStringLiteral("net-config needs the printer's MAC")
                          : QStringLiteral("unexpected argument '%1'").arg(words.last()));
  }
  if (job == QLatin1String("search")) return search(parser, o);
  if (job == QLatin1String("wifi")) return wifi(parser, o);
  return netConfig(parser, o, words.first());
}

QString cliNetJobsHelp() {
  return QStringLiteral(R"(Network printer jobs (no PORT; broadcasts on the local network):
  search                  list the printers that answer on every interface:
                          interface, MAC, IP and name (--timeout, default
                          3000 ms)
  net-config MAC          configure the printer with that MAC, each given
                          setting in turn: --ip, --mask and --gateway
                          together, or --dhcp; --name; --confirm. Requests
                          go to 255.255.255.255:3289 from --local (default:
                          any address), resent every --resend ms (default
                          500) for --timeout ms each (default 3000)
  wifi                    tell a Wi-Fi printer --ssid and --password (AirKiss)
                          until it answers or --timeout ms (default 60000);
                          Ctrl-C cancels
)");
}
