// quorvel-cli doctor: what stands between this machine and a printer that
// prints, one finding per check, with a concrete fix where one is needed.
// It reads the system only; nothing is changed.
#pragma once

#include "UserIdentity.h"

#include <QList>
#include <QString>
#include <QStringList>

struct DoctorFinding {
  enum class Check {
    Sysfs,
    UsbPrinterDriver,
    DeviceAccess,
    SerialClaims,
    UdevRules,
    SettingsFolder,
    Network
  };
  Check check;
  bool ok;
  QString text;
  QString fix;  // empty when ok
};

class SetupDoctor {
 public:
  // What the doctor looks at. current() is the running system; tests
  // point the folders at trees of their own.
  struct System {
    QString sysfsRoot;  // MORVANE_SYSFS_ROOT, as the SDK reads it
    QString procRoot;
    QStringList rulesFolders;  // where udev reads rules, in its order
    QString installedRules;    // where this build installs its rules file
    QString settingsFolder;    // the SDK's per-user folder
    UserIdentity user;
    // The IPv4 interfaces that are up, loopback left out: "name address".
    QStringList interfaces;
    static System current();
  };

  static constexpr const char *kRulesFile = "70-morvane.rules";

  static QList<DoctorFinding> examine(const System &system);
  // One line per finding, its fix indented below it.
  static QString report(const QList<DoctorFinding> &findings);
  static bool allGood(const QList<DoctorFinding> &findings);
};
