// The running system as the doctor sees it.
#include "SetupDoctor.h"

#include <QDir>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// The variable's value without trailing '/', else fallback: as the SDK
// reads its sysfs root.
QString rootFromEnvironment(const char *variable, const char *fallback) {
  QString root = qEnvironmentVariable(variable);
  // The fallback also applies when the variable is set but empty. Trailing slashes are then
  // chopped while a lone "/" is kept, so "/sys//" becomes "/sys".
  if (root.isEmpty()) root = QLatin1String(fallback);
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root;
}

// The interfaces that the network search sends from.
QStringList upInterfaces() {
  QStringList interfaces;
  ifaddrs *list = nullptr;
  // On failure nothing was allocated, so the list is returned empty without freeifaddrs.
  if (::getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface with several IPv4 addresses yields one line per address.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
        (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    // Zeroed so the text is empty should inet_ntop fail. INET_ADDRSTRLEN fits a dotted quad and
    // its terminator.
    char text[INET_ADDRSTRLEN] = {};
    const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    interfaces.append(QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(entry->ifa_name),
                                                  QString::fromLatin1(text)));
  }
  ::freeifaddrs(list);
  return interfaces;
}

// The SDK's per-user folder.
QString userSettingsFolder() {
  const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  // XDG_CACHE_HOME wins when set and non-empty, otherwise HOME/.cache/morvane; with neither the
  // folder is empty. cleanPath folds doubled or trailing slashes.
  if (!cache.isEmpty()) return QDir::cleanPath(cache + QStringLiteral("/morvane"));
  const QString home = qEnvironmentVariable("HOME");
  return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/.cache/morvane"));
}

}  // namespace

SetupDoctor::System SetupDoctor::System::current() {
  System system;
  // Read the same way the SDK reads it, so the doctor checks the tree the SDK would use.
  system.sysfsRoot = rootFromEnvironment("MORVANE_SYSFS_ROOT", "/sys");
  system.procRoot = QStringLiteral("/proc");
  // udev's folders, those that override first.
  system.rulesFolders =
      QStringList{QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
                  QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
  // A string-literal macro, as QStringLiteral requires.
  system.installedRules = QStringLiteral(QUORVEL_INSTALLED_UDEV_RULES);
  system.settingsFolder = userSettingsFolder();
  system.user = UserIdentity::current();
  system.interfaces = upInterfaces();
  return system;
}
