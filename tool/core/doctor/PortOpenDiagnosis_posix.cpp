// The checks that ask the system. The kernel's termios2, which takes any
// rate as the SDK sets it, cannot share a file with <termios.h>.
#include "PortOpenDiagnosis.h"

#include "ToolDebug.h"
#include "UserIdentity.h"

#include <arpa/inet.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The device opened as the SDK opens it (read and write, exclusive lock),
// closed again on leaving.
class DeviceProbe {
 public:
  explicit DeviceProbe(const QString &path) {
    const QByteArray name = path.toLocal8Bit();
    fd_ = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      toolDebugPrint(QString::asprintf("open(%s) failed: errno %d", name.constData(), error_));
    } else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      error_ = errno;
      toolDebugPrint(QString::asprintf("flock(%s) failed: errno %d", name.constData(), error_));
    }
  }
  ~DeviceProbe() {
    if (fd_ >= 0) ::close(fd_);
  }
  DeviceProbe(const DeviceProbe &) = delete;
  DeviceProbe &operator=(const DeviceProbe &) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

QString permissionReason(const QString &path) {
  struct stat node {};
  if (::stat(path.toLocal8Bit().constData(), &node) != 0) {
    return QStringLiteral("Permission denied: %1").arg(path);
  }
  const UserIdentity user = UserIdentity::current();
  const QString start =
      QStringLiteral("Permission denied: %1 belongs to group %2").arg(path, groupName(node.st_gid));
  if (user.inGroup(user.sessionGroups, node.st_gid)) {
    return start + QStringLiteral(", which user %1 is in (mode %2)")
                       .arg(user.name)
                       .arg(node.st_mode & 07777, 4, 8, QLatin1Char('0'));
  }
  if (user.inGroup(user.listedGroups, node.st_gid)) {
    return start +
           QStringLiteral(", which user %1 joined after logging in: log in again").arg(user.name);
  }
  return start + QStringLiteral(", which user %1 is not in").arg(user.name);
}

QString openReason(const QString &path, int error) {
  switch (error) {
    case 0: return QString();
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV: return QStringLiteral("No such device: %1").arg(path);
    case EACCES:
    case EPERM: return permissionReason(path);
    case EBUSY:  // a terminal made exclusive by its user
    case EWOULDBLOCK: return QStringLiteral("Port busy: %1 is open in another program").arg(path);
    default:
      return QStringLiteral("Cannot open %1: %2")
          .arg(path, QString::fromLocal8Bit(std::strerror(error)));
  }
}

// Sets the rate as the SDK does, then puts the line back as it was.
bool lineTakesRate(int fd, const termios2 &line, int baudrate) {
  termios2 probe = line;
  probe.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  probe.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  probe.c_ispeed = static_cast<speed_t>(baudrate);
  probe.c_ospeed = static_cast<speed_t>(baudrate);
  const bool taken = ::ioctl(fd, TCSETS2, &probe) == 0;
  (void)::ioctl(fd, TCSETS2, &line);
  return taken;
}

}  // namespace

QString PortOpenDiagnosis::deviceReason(const QString &path) {
  const DeviceProbe probe(path);
  return openReason(path, probe.error());
}

QString PortOpenDiagnosis::serialReason(const QString &path, int baudrate) {
  const DeviceProbe probe(path);
  if (probe.error() != 0) return openReason(path, probe.error());
  termios2 line{};
  if (::ioctl(probe.fd(), TCGETS2, &line) != 0) {
    return QStringLiteral("Not a serial port: %1").arg(path);
  }
  // A rate of 0 would hang the line up: it is refused without asking.
  if (baudrate <= 0 || !lineTakesRate(probe.fd(), line, baudrate)) {
    return QStringLiteral("Baud rate refused: %1 does not take %2 baud").arg(path).arg(baudrate);
  }
  return QString();
}

bool PortOpenDiagnosis::isIpv4Address(const QString &text) {
  in_addr address{};
  return ::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}
