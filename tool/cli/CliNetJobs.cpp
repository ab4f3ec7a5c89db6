/*
 * Prepares and runs the network printer jobs search, net-config and wifi, which use neither a port
 * nor the worker. Each prepare function turns the network options collected in
 * CliJobArguments::network into CliNetRequest fields, applying defaults and checking addresses,
 * and the matching run function reads only those fields. search and wifi each make one blocking
 * SDK call through runCancellable, so Ctrl-C can stop the call while the main thread waits.
 * net-config instead makes its broadcast calls one after another. Every run function reports on
 * standard error and returns a CliRunner exit status.
 */
#include "CliNetJobs.h"

#include "CliJobs.h"
#include "CliNumber.h"
#include "CliOptions.h"
#include "CliRunner.h"
#include "PortOpenDiagnosis.h"
#include "StopSignals.h"

#include <morvane.h>

#include <QEventLoop>
#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace {

// Where configuration requests go: every printer on the link hears them and
// the one with the MAC answers.
const char *const kBroadcast = "255.255.255.255";
constexpr unsigned short kConfigPort = 3289;

// Messages go to standard error, so standard output carries only data such as search's table.
void say(const QString &line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); }

// Runs call on a thread of its own; the first SIGINT or SIGTERM meanwhile
// runs cancel (a second one ends the process). True when one came.
bool runCancellable(const std::function<void()> &call, const std::function<void()> &cancel) {
  // StopSignals reports SIGINT and SIGTERM as a Qt signal, and only a running event loop can
  // dispatch it. The loop below is what lets the main thread react while call blocks the other
  // thread.
  StopSignals stopSignals;
  QEventLoop loop;
  bool interrupted = false;
  QObject::connect(&stopSignals, &StopSignals::received, &loop, [&] {
    // interrupted is written only on the main thread, here, and it is read after the join, so it
    // needs no lock.
    if (interrupted) return;
    interrupted = true;
    cancel();
  });
  // The thread captures loop and call by reference; the join below keeps both alive until it ends.
  std::thread worker([&] {
    call();
    // Queued: a quit posted before the loop runs still ends it.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Returns only when the thread's queued quit arrives, even after a signal, because cancel asks
  // call to end early rather than ending it.
  loop.exec();
  worker.join();
  return interrupted;
}

// The option's value as a number of ms, or its default when not given.
bool milliseconds(const CliJobArguments &arguments, const char *option, unsigned fallback,
                  unsigned *value, QString *error, quint64 min = 0) {
  // *value gets the fallback before anything is parsed, so it holds the default when the option is
  // absent. Example: no --timeout gives search 3000, --timeout 0x10 gives 16, and --resend 0 fails
  // because prepareNetConfig passes min 1.
  const QString name = QLatin1String(option);
  *value = fallback;
  return !arguments.network.contains(name) ||
         parseCliOption(arguments.network.value(name), name, value, error, min);
}

// One row per interface, MAC and address: the name a printer gives wins
// over the address that stands in for it.
class SearchTable {
 public:
  // Receives one printer report, with the table passed to MV_Port_EnumNetPrinter as context. The
  // mutex serializes writes to rows_. Keying by (interface, MAC, IP) merges repeated reports into
  // one row and sorts the printout.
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

  // Reads rows_ without the lock, because runSearch calls it only after runCancellable has joined
  // the thread that fills the table.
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

// Each separator is matched on its own, so 00-1A:2B-3C:4D-5E passes too. The MAC is then sent
// exactly as written, with its case and separators.
bool isMac(const QString &text) {
  static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{2}([-:][0-9A-Fa-f]{2}){5}$"));
  return mac.match(text).hasMatch();
}

}  // namespace

bool prepareSearch(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  return milliseconds(arguments, "timeout", 3000, &request->net.timeout, error);
}

bool prepareNetConfig(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  const QHash<QString, QString> &given = arguments.network;
  // The MAC is the first positional argument after the job name.
  const QString mac = arguments.files.first();
  if (!isMac(mac)) {
    *error = QStringLiteral("bad MAC '%1' (six hex pairs, e.g. 00-1A-2B-3C-4D-5E)").arg(mac);
    return false;
  }
  const auto has = [&given](const char *option) { return given.contains(QLatin1String(option)); };
  // Any one of --ip, --mask or --gateway asks for a fixed address. The checks then refuse it
  // alongside --dhcp, and then refuse an incomplete set. Example: --ip with --dhcp fails the first
  // check, and --ip alone fails the second.
  const bool staticAddress = has("ip") || has("mask") || has("gateway");
  if (staticAddress && has("dhcp")) {
    *error = QStringLiteral("give --ip, --mask and --gateway, or --dhcp");
    return false;
  }
  if (staticAddress && !(has("ip") && has("mask") && has("gateway"))) {
    *error = QStringLiteral("--ip, --mask and --gateway go together");
    return false;
  }
  // --local, --timeout and --resend alone change nothing, so at least one step is required. This
  // leaves runNetConfig at least one step to run.
  if (!staticAddress && !has("dhcp") && !has("name") && !has("confirm")) {
    *error = QStringLiteral(
        "nothing to do: give --ip/--mask/--gateway, --dhcp, --name "
        "or --confirm");
    return false;
  }
  // --local, net-config's own address, goes through the same IPv4 check as the printer's
  // addresses.
  for (const char *option : {"ip", "mask", "gateway", "local"}) {
    const QString value = given.value(QLatin1String(option));
    if (has(option) && !PortOpenDiagnosis::isIpv4Address(value)) {
      *error = QStringLiteral("bad value '%1' for --%2 (an IPv4 address)")
                   .arg(value, QLatin1String(option));
      return false;
    }
  }
  CliNetRequest &net = request->net;
  if (!milliseconds(arguments, "timeout", 3000, &net.timeout, error) ||
      !milliseconds(arguments, "resend", 500, &net.resend, error, 1)) {
    return false;
  }
  net.local = given.value(QStringLiteral("local")).toLatin1();
  net.mac = mac.toLatin1();
  net.setAddress = staticAddress || has("dhcp");
  net.dhcp = has("dhcp");
  // With --dhcp all three addresses are sent as 0.0.0.0. Without it they hold the given text; they
  // are empty when no fixed address was asked for, and then setAddress is false and they are
  // unused.
  const auto address = [&](const char *option) {
    return net.dhcp ? QByteArray("0.0.0.0") : given.value(QLatin1String(option)).toLatin1();
  };
  net.ip = address("ip");
  net.mask = address("mask");
  net.gateway = address("gateway");
  net.setName = has("name");
  net.name = given.value(QStringLiteral("name")).toUtf8();
  net.confirm = has("confirm");
  return true;
}

bool prepareWifi(const CliJobArguments &arguments, CliRequest *request, QString *error) {
  if (!arguments.network.contains(QStringLiteral("ssid"))) {
    *error = QStringLiteral("wifi needs --ssid");
    return false;
  }
  // --password is optional; when it is absent it becomes an empty QByteArray.
  request->net.ssid = arguments.network.value(QStringLiteral("ssid")).toUtf8();
  request->net.password = arguments.network.value(QStringLiteral("password")).toUtf8();
  return milliseconds(arguments, "timeout", 60000, &request->net.timeout, error);
}

int runSearch(const CliRequest &request) {
  const CliNetRequest &net = request.net;
  SearchTable table;
  // The enumeration receives cancel by address. The second lambda sets it with an atomic store
  // from the main thread while the call runs on the other thread.
  int cancel = 0;
  const bool interrupted = runCancellable(
      [&] { MV_Port_EnumNetPrinter(net.timeout, &cancel, &SearchTable::found, &table); },
      [&] { __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED); });
  // Printers found before an interrupt are still printed, and the status is then kInterrupted.
  // Only an uninterrupted search with no answer counts as a failure.
  if (!table.empty()) table.print();
  if (interrupted) return CliRunner::kInterrupted;
  if (table.empty()) {
    say(QStringLiteral("quorvel-cli: no network printer answered"));
    return CliRunner::kFailed;
  }
  return CliRunner::kSuccess;
}

int runNetConfig(const CliRequest &request) {
  const CliNetRequest &net = request.net;
  const QString mac = QString::fromLatin1(net.mac);
  // Each step in the order a technician would take them; all are tried.
  struct Step {
    QString what;
    std::function<int()> call;
  };
  QList<Step> steps;
  if (net.setAddress) {
    steps.append({net.dhcp ? QStringLiteral("Automatic address (DHCP)")
                           : QStringLiteral("Address %1, mask %2, gateway %3")
                                 .arg(QString::fromLatin1(net.ip), QString::fromLatin1(net.mask),
                                      QString::fromLatin1(net.gateway)),
                  [&net] {
                    // The mode argument is 0 with --dhcp and 1 with a fixed address. The leading
                    // and trailing arguments are the same in all three calls.
                    return MV_UDPBroadcast_ConfigIP(
                        net.local.constData(), 0, kBroadcast, kConfigPort, net.mac.constData(),
                        net.dhcp ? 0 : 1, net.ip.constData(), net.mask.constData(),
                        net.gateway.constData(), net.resend, net.timeout);
                  }});
  }
  if (net.setName) {
    steps.append({QStringLiteral("Name \"%1\"").arg(QString::fromUtf8(net.name)), [&net] {
                    return MV_UDPBroadcast_ConfigName(
                        net.local.constData(), 0, kBroadcast, kConfigPort, net.mac.constData(),
                        net.name.constData(), net.resend, net.timeout);
                  }});
  }
  if (net.confirm) {
    steps.append({QStringLiteral("Confirm configuration"), [&net] {
                    return MV_UDPBroadcast_ConfirmConfiguration(
                        net.local.constData(), 0, kBroadcast, kConfigPort, net.mac.constData(),
                        net.resend, net.timeout);
                  }});
  }
  bool allDone = true;
  // Steps run in order, and a failed step does not stop the next. Only a return of 1 counts as
  // done. Example line: Name "Kitchen": no answer from 00-1A-2B-3C-4D-5E.
  for (const Step &step : steps) {
    const bool done = step.call() == 1;
    say(QStringLiteral("%1: %2").arg(
        step.what, done ? QStringLiteral("done") : QStringLiteral("no answer from %1").arg(mac)));
    allDone = allDone && done;
  }
  if (!allDone) say(QStringLiteral("quorvel-cli: net-config failed"));
  return allDone ? CliRunner::kSuccess : CliRunner::kFailed;
}

int runWifi(const CliRequest &request) {
  const CliNetRequest &net = request.net;
  say(QStringLiteral("Sending the network \"%1\" until the printer answers...")
          .arg(QString::fromUtf8(net.ssid)));
  // result is written only on the other thread and read after runCancellable's join.
  int result = 0;
  const bool interrupted = runCancellable(
      [&] {
        result =
            MV_Airkiss_ConfigWireless(net.ssid.constData(), net.password.constData(), net.timeout);
      },
      [] { MV_Airkiss_CancelConfig(); });
  // An interrupt takes precedence: even a result of 1 returns kInterrupted.
  if (interrupted) {
    say(QStringLiteral("quorvel-cli: wifi interrupted"));
    return CliRunner::kInterrupted;
  }
  say(result == 1 ? QStringLiteral("The printer joined the network")
                  : QStringLiteral("quorvel-cli: wifi failed: no printer answered"));
  return result == 1 ? CliRunner::kSuccess : CliRunner::kFailed;
}
