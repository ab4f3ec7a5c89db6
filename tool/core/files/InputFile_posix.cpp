#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString errorProblem(const QString &path, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return QStringLiteral("No such file: %1").arg(path);
    case EACCES: return QStringLiteral("Permission denied: %1").arg(path);
    default:
      return QStringLiteral("Cannot read %1: %2")
          .arg(path, QString::fromLocal8Bit(std::strerror(error)));
  }
}

QString kindProblem(const QString &path, const struct stat &file) {
  if (!S_ISREG(file.st_mode)) return QStringLiteral("Not a regular file: %1").arg(path);
  if (file.st_size == 0) return QStringLiteral("Empty file: %1").arg(path);
  if (file.st_size > kMaxInputFileSize) {
    return QStringLiteral("File too large: %1 has %2 bytes, more than the %3 a transfer takes")
        .arg(path)
        .arg(qint64(file.st_size))
        .arg(kMaxInputFileSize);
  }
  return QString();
}

// Reads size bytes, fewer when the file shrank meanwhile; 0 or the errno.
int readAll(int fd, qint64 size, QByteArray *data) {
  QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
  qint64 have = 0;
  while (have < size) {
    const ssize_t n = ::read(fd, bytes.data() + have, static_cast<size_t>(size - have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    have += n;
  }
  bytes.truncate(static_cast<int>(have));
  *data = bytes;
  return 0;
}

}  // namespace

QString inputFileProblem(const QString &path) {
  struct stat file {};
  if (::stat(path.toLocal8Bit().constData(), &file) != 0) return errorProblem(path, errno);
  return kindProblem(path, file);
}

bool readInputFile(const QString &path, QByteArray *data, QString *problem) {
  // By name first: opening a device, even unread, may act on it (a serial
  // port raises its modem lines).
  *problem = inputFileProblem(path);
  if (!problem->isEmpty()) return false;
  // Not blocking, so that a FIFO put there meanwhile cannot hold the open;
  // what was opened is checked again.
  const int fd =
      ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *problem = errorProblem(path, errno);
    return false;
  }
  struct stat file {};
  if (::fstat(fd, &file) != 0) {
    *problem = errorProblem(path, errno);
  } else {
    *problem = kindProblem(path, file);
    const int error = problem->isEmpty() ? readAll(fd, file.st_size, data) : 0;
    if (error != 0) *problem = errorProblem(path, error);
  }
  ::close(fd);
  return problem->isEmpty();
}
