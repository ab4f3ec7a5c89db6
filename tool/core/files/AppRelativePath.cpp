/*
 * Converts between absolute paths and paths relative to the executable's folder, turning
 * backslashes into '/' first. The one-argument forms use the running application's path, and the
 * two-argument forms do the work.
 */
#include "AppRelativePath.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString withSlashes(const QString &path) {
  QString result = path;
  result.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return result;
}

QString executableFilePath() { return withSlashes(QCoreApplication::applicationFilePath()); }

}  // namespace

QString makeAppRelativePath(const QString &path) {
  return makeAppRelativePath(path, executableFilePath());
}

QString resolveAppRelativePath(const QString &path) {
  return resolveAppRelativePath(path, executableFilePath());
}

QString makeAppRelativePath(const QString &inPath, const QString &executablePath) {
  const QString path = withSlashes(inPath);
  const QString exe = withSlashes(executablePath);
  // Comparing only the first character tells roots apart: "C:/a" against "D:/tool" differs, and
  // the path comes back unchanged.
  if (exe.isEmpty() || path.isEmpty() || exe.at(0) != path.at(0)) return path;

  const QStringList exeParts = exe.split(QLatin1Char('/'));
  const QStringList pathParts = path.split(QLatin1Char('/'));
  int common = 0;
  while (common < exeParts.size() && common < pathParts.size() &&
         exeParts.at(common) == pathParts.at(common)) {
    ++common;
  }
  // The executable's own name is the last part: its folder has one part less.
  const int ups = exeParts.size() - 1 - common;
  // With exe "/opt/q/bin/tool" and path "/opt/q/fonts/a.bin", the split parts share 3 ("", opt,
  // q), so ups = 5-1-3 = 1 and the result is "../fonts/a.bin". A file in the executable's own
  // folder gives ups 0, just its name.
  return QStringLiteral("../").repeated(ups > 0 ? ups : 0) +
         pathParts.mid(common).join(QLatin1Char('/'));
}

QString resolveAppRelativePath(const QString &inPath, const QString &executablePath) {
  const QString path = withSlashes(inPath);
  const QString exe = withSlashes(executablePath);
  // A ':' (a drive letter) or a leading '/' marks the path as already absolute.
  if (exe.isEmpty() || path.isEmpty() || path.contains(QLatin1Char(':')) ||
      path.startsWith(QLatin1Char('/'))) {
    return path;
  }

  const QStringList exeParts = exe.split(QLatin1Char('/'));
  const QStringList pathParts = path.split(QLatin1Char('/'));
  int ups = 0;
  while (ups < pathParts.size() && pathParts.at(ups) == QLatin1String("..")) ++ups;
  // Only leading ".." parts count. For "../fonts/a.bin" against "/opt/q/bin/tool", ups 1 keeps 3
  // folder parts, which gives "/opt/q/fonts/a.bin".
  const int keep = exeParts.size() - 1 - ups;
  if (keep < 0) return QString();

  QString result;
  for (int i = 0; i < keep; ++i) result += exeParts.at(i) + QLatin1Char('/');
  return result + pathParts.mid(ups).join(QLatin1Char('/'));
}
