// quorvel-cli doctor's checks over fake device trees, a fake process table
// and a stated user, one problem at a time.
#include "SetupDoctor.h"
#include "support/fake_devices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

using Check = DoctorFinding::Check;

// A machine with nothing to fix: a USB serial adapter and a USB printer
// bound to usblp, both open to the user through a group they are in, the
// rules installed, a per-user folder to be made, a network interface up.
struct DoctorMachine {
  // Every path the doctor is pointed at below (process table, rules folders, installed rules,
  // settings folder) is rooted in this tree, and the tree also supplies the device nodes and USB
  // interfaces.
  FakeDeviceTree tree;
  // Starting from current() means any field the constructor does not overwrite keeps what
  // current() gives it; sysfsRoot is one of these, and row 15 of the problem table breaks it by
  // appending a path part.
  SetupDoctor::System system = SetupDoctor::System::current();

  DoctorMachine() {
    system.procRoot = QString::fromStdString(tree.Root() + "/proc");
    system.rulesFolders = QStringList{QString::fromStdString(tree.Root() + "/etc/udev/rules.d")};
    system.installedRules = QString::fromStdString(tree.Root() + "/local/70-morvane.rules");
    system.settingsFolder = QString::fromStdString(tree.Root() + "/cache/morvane");
    // Interfaces are given as "name address" strings; the healthy report is expected to echo this
    // one verbatim.
    system.interfaces = QStringList{QStringLiteral("eth0 10.77.0.1")};

    tree.AddTty("ttyUSB0");
    AddNode("ttyUSB0", 0660);
    // The printer sits on USB port 1-1, and its interface 1-1:1.0 is added and bound to usblp just
    // below.
    tree.AddUsbPrinter(FakeDeviceTree::Printer("lp0", "1-1"));
    AddNode("usb/lp0", 0660);
    AddPrinterInterface("1-1:1.0", "usblp");
    // The file's content is empty; the healthy test still expects "udev rules found", so content
    // is not required for that finding.
    FakeDeviceTree::WriteText(tree.Root() + "/etc/udev/rules.d/70-morvane.rules", "");
    // A process that holds no node, so the process table is not empty but no listed port is
    // claimed.
    AddProcess("1", "systemd", "");
    // The user's folder is made inside this one, which their group may write.
    chmod((tree.Root() + "/cache").c_str(), 0770);

    // Not root, not the owner: the nodes' group decides.
    struct stat node {};
    // The return value is unchecked; nodeGroup stays 0 if the node were missing.
    stat(tree.DevPath("ttyUSB0").c_str(), &node);
    nodeGroup = node.st_gid;
    system.user.name = QStringLiteral("alice");
    system.user.uid = 4242;
    system.user.group = 4242;
    // sessionGroups and listedGroups are set separately so rows 0 and 1 can drop nodeGroup from
    // one or both and get different findings.
    system.user.sessionGroups = {4242, nodeGroup};
    system.user.listedGroups = {4242, nodeGroup};
  }

  // An empty regular file stands in for the device node. chmod runs after the write so the exact
  // mode is set regardless of the process umask.
  void AddNode(const std::string &relative, mode_t mode) {
    FakeDeviceTree::WriteText(tree.DevPath(relative), "");
    chmod(tree.DevPath(relative).c_str(), mode);
  }
  // A printer-class interface on the USB bus, bound to driver (none when
  // empty).
  void AddPrinterInterface(const std::string &name, const std::string &driver) {
    // 07 is the USB printer interface class, which is what marks this folder as a printer
    // interface.
    const std::string interface = tree.SysPath("bus/usb/devices/" + name);
    FakeDeviceTree::WriteText(interface + "/bInterfaceClass", "07");
    if (!driver.empty()) {
      // A driver is a folder with a bind file, and the interface's driver link points at it. Row 4
      // removes the folder itself while row 5 keeps it, and that difference changes the expected
      // fix.
      const std::string target = tree.SysPath("bus/usb/drivers/" + driver);
      FakeDeviceTree::WriteText(target + "/bind", "");
      symlink(target.c_str(), (interface + "/driver").c_str());
    }
  }
  // Builds /proc/<pid> with comm holding the name, and fd/3 linking to the node when openNode is
  // not empty, which is how rows 7 and 8 make a process hold a port.
  void AddProcess(const std::string &pid, const std::string &name, const std::string &openNode) {
    const std::string folder = tree.Root() + "/proc/" + pid;
    FakeDeviceTree::WriteText(folder + "/comm", name);
    mkdir((folder + "/fd").c_str(), 0700);
    if (!openNode.empty()) symlink(tree.DevPath(openNode).c_str(), (folder + "/fd/3").c_str());
  }

  // Runs the doctor over the current state of system and the tree, so arrangements made after
  // construction are seen.
  QList<DoctorFinding> Examine() const { return SetupDoctor::examine(system); }

  gid_t nodeGroup = 0;
};

// The whole report as text, attached to failure messages so a failing row shows every finding.
std::string Describe(const QList<DoctorFinding> &findings) {
  return SetupDoctor::report(findings).toStdString();
}

TEST(SetupDoctor, NothingToFixOnAHealthyMachine) {
  DoctorMachine machine;
  const QList<DoctorFinding> findings = machine.Examine();
  EXPECT_TRUE(SetupDoctor::allGood(findings)) << Describe(findings);
  const QString report = SetupDoctor::report(findings);
  for (const char *expected :
       {"is readable", "USB printer 1-1:1.0 is bound to usblp", "ttyUSB0 is open to alice",
        "usb/lp0 is open to alice", "no program holds a listed port", "udev rules found",
        "is made on first use", "the network search uses eth0 10.77.0.1"}) {
    EXPECT_TRUE(report.contains(QLatin1String(expected))) << expected << "\n"
                                                          << report.toStdString();
  }
  // The healthy report must carry no "FIX" at all, not just pass allGood.
  EXPECT_FALSE(report.contains(QStringLiteral("FIX")));
}

// One row of the problem table: arrange breaks a single thing on a healthy machine, and check,
// text and fix describe the failing finding that must result.
struct Problem {
  const char *name;
  std::function<void(DoctorMachine &)> arrange;
  Check check;
  const char *text;  // in the finding's text
  const char *fix;   // in its fix
};

TEST(SetupDoctor, EachProblemAndItsFix) {
  const Problem problems[] = {
      /* 0 */ {"not in the node's group",
               [](DoctorMachine &m) {
                 // Both lists lose nodeGroup, so the user is not in the group at all. Row 1 drops
                 // it only from sessionGroups, which the doctor reports as joined after logging
                 // in.
                 m.system.user.sessionGroups = m.system.user.listedGroups = {4242};
               },
               Check::DeviceAccess, "which alice is not in", "sudo usermod -aG "},
      /* 1 */
      {"joined the group after logging in",
       [](DoctorMachine &m) { m.system.user.sessionGroups = {4242}; }, Check::DeviceAccess,
       "which alice joined after logging in", "log out and in again"},
      /* 2 */
      {"a node for its owner only",
       [](DoctorMachine &m) { chmod(m.tree.DevPath("ttyUSB0").c_str(), 0600); },
       Check::DeviceAccess, "ttyUSB0 is closed to alice (mode 0600",
       "install the udev rules (70-morvane.rules)"},
      /* 3 */
      {"a listed port without a node",
       [](DoctorMachine &m) { unlink(m.tree.DevPath("ttyUSB0").c_str()); }, Check::DeviceAccess,
       "ttyUSB0 is listed but has no node", "udevadm trigger"},
      /* 4 */
      {"usblp not loaded",
       [](DoctorMachine &m) {
         // All three removals together mean no usblp driver exists, and the fix is modprobe. Row 5
         // removes only the link, leaving the driver present, so the fix points at its bind file
         // instead.
         unlink(m.tree.SysPath("bus/usb/devices/1-1:1.0/driver").c_str());
         unlink(m.tree.SysPath("bus/usb/drivers/usblp/bind").c_str());
         rmdir(m.tree.SysPath("bus/usb/drivers/usblp").c_str());
       },
       Check::UsbPrinterDriver, "USB printer 1-1:1.0 has no driver", "sudo modprobe usblp"},
      /* 5 */
      {"a printer that usblp did not take",
       [](DoctorMachine &m) { unlink(m.tree.SysPath("bus/usb/devices/1-1:1.0/driver").c_str()); },
       Check::UsbPrinterDriver, "has no driver", "drivers/usblp/bind"},
      /* 6 */
      {"a printer held by another driver",
       [](DoctorMachine &m) { m.AddPrinterInterface("1-2:1.0", "usbfs"); }, Check::UsbPrinterDriver,
       "1-2:1.0 is held by driver usbfs, not usblp", "drivers/usbfs/unbind"},
      /* 7 */
      {"brltty holds the adapter",
       [](DoctorMachine &m) { m.AddProcess("812", "brltty", "ttyUSB0"); }, Check::SerialClaims,
       "ttyUSB0 is held open by brltty (pid 812)", "sudo apt remove brltty"},
      /* 8 */
      {"another program holds the printer",
       [](DoctorMachine &m) { m.AddProcess("900", "cat", "usb/lp0"); }, Check::SerialClaims,
       "usb/lp0 is held open by cat (pid 900)", "close cat (pid 900)"},
      /* 9 */
      {"ModemManager without the rules",
       [](DoctorMachine &m) {
         // With no rules folders, no rules are found. The row expects a ModemManager finding under
         // SerialClaims in that state.
         m.system.rulesFolders.clear();
         m.AddProcess("700", "ModemManager", "");
       },
       Check::SerialClaims, "ModemManager is running", "sudo systemctl stop ModemManager"},
      /* 10 */
      {"rules where udev does not read them",
       [](DoctorMachine &m) {
         // The installed rules file exists but no folder udev reads holds it, so the fix copies it
         // to /etc/udev/rules.d. Row 11 skips this write, and the constructor never creates that
         // file, so no rules exist anywhere.
         m.system.rulesFolders.clear();
         FakeDeviceTree::WriteText(m.system.installedRules.toStdString(), "");
       },
       Check::UdevRules, "where udev does not read them", "/etc/udev/rules.d/ && sudo udevadm"},
      /* 11 */
      {"no rules at all", [](DoctorMachine &m) { m.system.rulesFolders.clear(); }, Check::UdevRules,
       "70-morvane.rules are not installed", "install the morvane-tools package"},
      /* 12 */
      {"a file where the settings folder belongs",
       [](DoctorMachine &m) {
         // A plain file occupies the settings path, so it cannot be used as alice's folder.
         FakeDeviceTree::WriteText(m.system.settingsFolder.toStdString(), "");
       },
       Check::SettingsFolder, "is no folder of alice's", "sudo rm -r"},
      /* 13 */
      {"a settings folder that cannot be made",
       [](DoctorMachine &m) { chmod((m.tree.Root() + "/cache").c_str(), 0755); },
       Check::SettingsFolder, "cannot be made", "sudo chown alice"},
      /* 14 */
      {"no interface up", [](DoctorMachine &m) { m.system.interfaces.clear(); }, Check::Network,
       "no network interface with an IPv4 address is up", "connect to the printers' network"},
      /* 15 */
      {"no sysfs", [](DoctorMachine &m) { m.system.sysfsRoot += QStringLiteral("/missing"); },
       Check::Sysfs, "cannot read", "mount -t sysfs"},
  };
  // Each row gets a fresh machine, so breakages never accumulate, and SCOPED_TRACE tags any
  // failure with the row's name.
  for (const Problem &problem : problems) {
    SCOPED_TRACE(problem.name);
    DoctorMachine machine;
    problem.arrange(machine);
    const QList<DoctorFinding> findings = machine.Examine();
    EXPECT_FALSE(SetupDoctor::allGood(findings));
    bool found = false;
    for (const DoctorFinding &finding : findings) {
      // A finding matches only if it has the row's check, is failing and contains the text. Every
      // matching finding must carry the fix, and at least one must match.
      if (finding.check == problem.check && !finding.ok &&
          finding.text.contains(QLatin1String(problem.text))) {
        found = true;
        EXPECT_TRUE(finding.fix.contains(QLatin1String(problem.fix))) << finding.fix.toStdString();
      }
    }
    EXPECT_TRUE(found) << Describe(findings);
  }
}

}  // namespace
