/*
 * Examines the system for conditions that keep the SDK from listing or opening printer ports:
 * sysfs, the usblp binding of USB printer interfaces, access to each node the SDK lists, programs
 * holding those nodes, the udev rules, the per-user settings folder and network interfaces. Each
 * check gives one or more DoctorFinding values carrying an ok flag, a text and, when not ok, a fix
 * command. The checks read the paths and user held in SetupDoctor::System. examine finds the rules
 * before the claim check, which needs that result, but still lists the rules finding after the
 * claims. report and allGood only read the finished list.
 */
#include "SetupDoctor.h"

#include <morvane.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <vector>

namespace {

using Check = DoctorFinding::Check;

// A good finding carries an empty fix, which report never prints.
DoctorFinding good(Check check, const QString &text) { return {check, true, text, QString()}; }
DoctorFinding bad(Check check, const QString &text, const QString &fix) {
  return {check, false, text, fix};
}

// Gives an empty string when the file cannot be opened, and callers treat that the same as a
// missing value.
QString firstLine(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readLine()).trimmed();
}

// The names an enumeration export writes, taken as a list.
QStringList enumerated(int (*enumerate)(char *, int, int *)) {
  int required = 0;
  // This first call passes no buffer, so it serves only to fill required with the size the names
  // need.
  enumerate(nullptr, 0, &required);
  // One extra zero byte ensures the list always ends in an empty name. If required stays 0, the
  // buffer is a lone '\0' and no names result.
  std::vector<char> buffer(static_cast<size_t>(required) + 1, '\0');
  enumerate(buffer.data(), static_cast<int>(buffer.size()), nullptr);
  QStringList names;
  // The names lie packed one after another, each ended by '\0', and the walk stops at the first
  // empty name. For example, "ttyS0\0ttyUSB0\0\0" gives two names.
  for (const char *name = buffer.data(); *name != '\0'; name += qstrlen(name) + 1) {
    names.append(QString::fromLocal8Bit(name));
  }
  return names;
}

// The device nodes that the SDK lists: serial, parallel, and USB printers
// by path (their other names stand for the same nodes).
QStringList deviceNodes() {
  QStringList nodes = enumerated(MV_Port_EnumCom) + enumerated(MV_Port_EnumLpt);
  for (const QString &name : enumerated(MV_Port_EnumUsb)) {
    // USB entries not starting with '/' are skipped.
    if (name.startsWith(QLatin1Char('/'))) nodes.append(name);
  }
  return nodes;
}

DoctorFinding sysfsFinding(const SetupDoctor::System &system) {
  const QString classes = system.sysfsRoot + QStringLiteral("/class");
  // Both readable and a folder are required: a missing path fails isDir, and an unreadable one
  // fails isReadable.
  if (QDir(classes).isReadable() && QFileInfo(classes).isDir()) {
    return good(Check::Sysfs, QStringLiteral("%1 is readable").arg(system.sysfsRoot));
  }
  return bad(
      Check::Sysfs,
      QStringLiteral("cannot read %1: no serial, parallel or USB printer is listed").arg(classes),
      QStringLiteral("sudo mount -t sysfs sysfs %1").arg(system.sysfsRoot));
}

// Printer-class USB interfaces (class 07) and the driver each is bound to.
QList<DoctorFinding> usbPrinterDriverFindings(const SetupDoctor::System &system) {
  const QString usb = system.sysfsRoot + QStringLiteral("/bus/usb");
  const bool loaded = QFileInfo::exists(usb + QStringLiteral("/drivers/usblp"));
  QList<DoctorFinding> findings;
  const QDir devices(usb + QStringLiteral("/devices"));
  for (const QString &name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // Only entries whose names contain ':' (interfaces such as "1-1:1.0") and whose interface
    // class reads "07" count. Other entries, or ones whose class cannot be read, are passed over.
    if (!name.contains(QLatin1Char(':')) ||
        firstLine(devices.filePath(name) + QStringLiteral("/bInterfaceClass")) !=
            QLatin1String("07")) {
      continue;
    }
    // The driver's name is the last part of the target of the driver link. An unbound interface
    // has no link, which yields an empty name.
    const QString driver =
        QFileInfo(QFileInfo(devices.filePath(name) + QStringLiteral("/driver")).symLinkTarget())
            .fileName();
    if (driver == QLatin1String("usblp")) {
      findings.append(good(Check::UsbPrinterDriver,
                           QStringLiteral("USB printer %1 is bound to usblp").arg(name)));
    } else if (driver.isEmpty()) {
      findings.append(
          bad(Check::UsbPrinterDriver,
              QStringLiteral("USB printer %1 has no driver: it has no /dev/usb/lp node").arg(name),
              loaded ? QStringLiteral("echo %1 | sudo tee %2/drivers/usblp/bind").arg(name, usb)
                     : QStringLiteral("sudo modprobe usblp")));
    } else {
      findings.append(
          bad(Check::UsbPrinterDriver,
              QStringLiteral("USB printer %1 is held by driver %2, not usblp").arg(name, driver),
              QStringLiteral("echo %1 | sudo tee %2/drivers/%3/unbind; "
                             "echo %1 | sudo tee %2/drivers/usblp/bind")
                  .arg(name, usb, driver)));
    }
  }
  // With no printer interface seen, the only thing left to report is whether usblp is loaded.
  if (findings.isEmpty()) {
    findings.append(loaded ? good(Check::UsbPrinterDriver, QStringLiteral("usblp is loaded"))
                           : bad(Check::UsbPrinterDriver,
                                 QStringLiteral("usblp is not loaded: USB printers get no "
                                                "/dev/usb/lp node"),
                                 QStringLiteral("sudo modprobe usblp")));
  }
  return findings;
}

DoctorFinding accessFinding(const SetupDoctor::System &system, const QString &node) {
  struct stat info {};
  // Fails for a node the SDK listed but that is gone, or that cannot be reached.
  if (::stat(QFile::encodeName(node).constData(), &info) != 0) {
    return bad(Check::DeviceAccess, QStringLiteral("%1 is listed but has no node").arg(node),
               QStringLiteral("sudo udevadm trigger"));
  }
  const UserIdentity &user = system.user;
  // Read and write, as the SDK opens every port.
  constexpr int kReadWrite = 6;
  // The checks go from best to worst. Access with the groups of this session means ok. Access only
  // through groups joined since login means logging in again. Not being in a group that has read
  // and write (060) means joining it. Anything else falls to the udev rules.
  if (user.granted(info, kReadWrite, user.sessionGroups)) {
    return good(Check::DeviceAccess, QStringLiteral("%1 is open to %2").arg(node, user.name));
  }
  const QString group = groupName(info.st_gid);
  if (user.granted(info, kReadWrite, user.listedGroups)) {
    return bad(Check::DeviceAccess,
               QStringLiteral("%1 belongs to group %2, which %3 joined after logging in")
                   .arg(node, group, user.name),
               QStringLiteral("log out and in again"));
  }
  if (!user.inGroup(user.listedGroups, info.st_gid) && (info.st_mode & 060) == 060) {
    return bad(
        Check::DeviceAccess,
        QStringLiteral("%1 belongs to group %2, which %3 is not in").arg(node, group, user.name),
        QStringLiteral("sudo usermod -aG %1 %2, then log out and in again").arg(group, user.name));
  }
  return bad(Check::DeviceAccess,
             QStringLiteral("%1 is closed to %2 (mode %3, group %4)")
                 .arg(node, user.name)
                 .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
                 .arg(group),
             QStringLiteral("install the udev rules (%1), then unplug and plug in the device")
                 .arg(QLatin1String(SetupDoctor::kRulesFile)));
}

struct Process {
  QString pid, name;
  QStringList openFiles;  // canonical paths
};

QList<Process> processes(const QString &procRoot) {
  QList<Process> list;
  const QDir proc(procRoot);
  for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // Only numeric folder names under proc are processes; other entries are skipped.
    bool isNumber = false;
    pid.toUInt(&isNumber);
    if (!isNumber) continue;
    Process process{pid, firstLine(proc.filePath(pid) + QStringLiteral("/comm")), {}};
    // Other users' descriptors are closed to an ordinary user: those
    // programs are then seen by name only.
    const QDir fds(proc.filePath(pid) + QStringLiteral("/fd"));
    for (const QFileInfo &fd :
         fds.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
      // A descriptor that cannot be resolved gives an empty path and is left out.
      const QString target = fd.canonicalFilePath();
      if (!target.isEmpty()) process.openFiles.append(target);
    }
    list.append(process);
  }
  return list;
}

QString claimFix(const QString &program, const QString &pid) {
  if (program == QLatin1String("brltty")) {
    // Its rules take common USB serial bridges for Braille displays.
    return QStringLiteral("sudo apt remove brltty");
  }
  if (program == QLatin1String("ModemManager")) {
    return QStringLiteral("install the udev rules (%1), or: sudo systemctl stop ModemManager")
        .arg(QLatin1String(SetupDoctor::kRulesFile));
  }
  return QStringLiteral("close %1 (pid %2)").arg(program, pid);
}

QList<DoctorFinding> claimFindings(const SetupDoctor::System &system, const QStringList &nodes,
                                   bool rulesInstalled) {
  QList<DoctorFinding> findings;
  const QList<Process> list = processes(system.procRoot);
  for (const QString &node : nodes) {
    // Nodes are compared by canonical path, so a symlinked node matches the device it points to. A
    // node that no longer resolves matches no process.
    const QString canonical = QFileInfo(node).canonicalFilePath();
    for (const Process &process : list) {
      // Each process holding the node gives its own finding, so one node can be reported more than
      // once.
      if (!canonical.isEmpty() && process.openFiles.contains(canonical)) {
        findings.append(bad(
            Check::SerialClaims,
            QStringLiteral("%1 is held open by %2 (pid %3)").arg(node, process.name, process.pid),
            claimFix(process.name, process.pid)));
      }
    }
  }
  for (const Process &process : list) {
    // ModemManager is flagged by name even when it holds no listed node, but only while no rules
    // file was found.
    if (process.name == QLatin1String("ModemManager") && !rulesInstalled) {
      findings.append(bad(Check::SerialClaims,
                          QStringLiteral("ModemManager is running and probes serial adapters "
                                         "that no rule tells it to leave alone"),
                          claimFix(process.name, process.pid)));
    }
  }
  if (findings.isEmpty()) {
    findings.append(good(Check::SerialClaims, QStringLiteral("no program holds a listed port")));
  }
  return findings;
}

// installed must point to a valid bool; it is set on every path. The first folder in rulesFolders
// order that holds the file wins.
DoctorFinding rulesFinding(const SetupDoctor::System &system, bool *installed) {
  const QLatin1String name(SetupDoctor::kRulesFile);
  for (const QString &folder : system.rulesFolders) {
    const QString path = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) {
      *installed = true;
      return good(Check::UdevRules, QStringLiteral("udev rules found: %1").arg(path));
    }
  }
  *installed = false;
  const QString reload =
      QStringLiteral("sudo udevadm control --reload-rules && sudo udevadm trigger");
  // A rules file at installedRules but in none of the rules folders gets a copy-and-reload fix
  // instead of an install.
  if (QFileInfo::exists(system.installedRules)) {
    return bad(
        Check::UdevRules,
        QStringLiteral("udev rules installed at %1, where udev does not read them")
            .arg(system.installedRules),
        QStringLiteral("sudo cp %1 /etc/udev/rules.d/ && %2").arg(system.installedRules, reload));
  }
  return bad(Check::UdevRules, QStringLiteral("udev rules %1 are not installed").arg(name),
             QStringLiteral("install the morvane-tools package, or copy %1 from the sources "
                            "(sdk/udev) to /etc/udev/rules.d/ && %2")
                 .arg(name, reload));
}

DoctorFinding settingsFinding(const SetupDoctor::System &system) {
  const QString folder = system.settingsFolder;
  if (folder.isEmpty()) {
    return bad(Check::SettingsFolder,
               QStringLiteral("no per-user folder: neither XDG_CACHE_HOME nor HOME is set"),
               QStringLiteral("set HOME"));
  }
  // The folder, or the nearest folder above it that exists, which the SDK
  // creates it in.
  QString existing = folder;
  // Climbs to the parent until a path exists or "/" is reached. For example, with /home/u/.cache
  // missing, /home/u/.cache/x leads to /home/u.
  while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
    existing = QFileInfo(existing).absolutePath();
  }
  struct stat info {};
  const bool found = ::stat(QFile::encodeName(existing).constData(), &info) == 0;
  const UserIdentity &user = system.user;
  // The write (2) and search (1) bits, which are needed to create entries in a folder.
  constexpr int kWriteSearch = 3;
  if (existing == folder) {
    // An existing settings path must be a folder owned by the user that the user can write and
    // search; anything else gets the remove-and-remake fix.
    if (found && S_ISDIR(info.st_mode) && info.st_uid == user.uid &&
        user.granted(info, kWriteSearch, user.sessionGroups)) {
      return good(Check::SettingsFolder, QStringLiteral("settings folder %1").arg(folder));
    }
    return bad(Check::SettingsFolder,
               QStringLiteral("%1 is no folder of %2's: USB printer paths are not remembered")
                   .arg(folder, user.name),
               QStringLiteral("sudo rm -r %1 (it is made again)").arg(folder));
  }
  // A folder not yet made only needs the nearest existing parent to allow write and search.
  if (found && user.granted(info, kWriteSearch, user.sessionGroups)) {
    return good(Check::SettingsFolder,
                QStringLiteral("settings folder %1 is made on first use").arg(folder));
  }
  return bad(
      Check::SettingsFolder,
      QStringLiteral("%1 cannot be made: %2 is closed to %3").arg(folder, existing, user.name),
      QStringLiteral("sudo chown %1 %2").arg(user.name, existing));
}

DoctorFinding networkFinding(const SetupDoctor::System &system) {
  // An empty interface list is taken as having no usable IPv4 interface.
  if (system.interfaces.isEmpty()) {
    return bad(Check::Network,
               QStringLiteral("no network interface with an IPv4 address is up: the search "
                              "finds no network printer"),
               QStringLiteral("connect to the printers' network"));
  }
  return good(Check::Network, QStringLiteral("the network search uses %1")
                                  .arg(system.interfaces.join(QStringLiteral(", "))));
}

}  // namespace

QList<DoctorFinding> SetupDoctor::examine(const System &system) {
  // The sysfs finding always comes first, followed by one access finding for each listed node.
  QList<DoctorFinding> findings{sysfsFinding(system)};
  findings += usbPrinterDriverFindings(system);
  const QStringList nodes = deviceNodes();
  for (const QString &node : nodes) findings.append(accessFinding(system, node));
  bool rulesInstalled = false;
  // The rules are looked up before the claim check, because ModemManager is flagged only when no
  // rules file was found.
  const DoctorFinding rules = rulesFinding(system, &rulesInstalled);
  findings += claimFindings(system, nodes, rulesInstalled);
  findings.append(rules);
  findings.append(settingsFinding(system));
  findings.append(networkFinding(system));
  return findings;
}

QString SetupDoctor::report(const QList<DoctorFinding> &findings) {
  QString text;
  for (const DoctorFinding &finding : findings) {
    // Both prefixes are five characters wide, and a fix is indented by five spaces so it lines up
    // under its text.
    text += (finding.ok ? QStringLiteral("ok   ") : QStringLiteral("FIX  ")) + finding.text +
            QLatin1Char('\n');
    if (!finding.ok) text += QStringLiteral("     ") + finding.fix + QLatin1Char('\n');
  }
  return text;
}

bool SetupDoctor::allGood(const QList<DoctorFinding> &findings) {
  // An empty list counts as all good.
  for (const DoctorFinding &finding : findings) {
    if (!finding.ok) return false;
  }
  return true;
}
