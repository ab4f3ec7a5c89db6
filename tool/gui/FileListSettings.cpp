/*
 * Writes a flash file list as a count plus one settings group per entry, and reads it back with
 * every number parsed from its text. Loading trusts the stored count only up to the entries
 * present, so the settings file decides how many rows come back.
 */
#include "FileListSettings.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

QString countKey(const QString &group) { return group + QStringLiteral("/FileCount"); }
QString entryKey(const QString &group, int index, const char *field) {
  return QStringLiteral("%1/%2/%3").arg(group).arg(index).arg(QLatin1String(field));
}

// A number in the signed 32-bit range, 0 for any other text. Read through
// the text: the variant's own conversion would cut a larger number down.
int signedNumber(const QSettings &settings, const QString &key) {
  // QString::toInt gives 0 on overflow or bad text, so "4294967295" reads as 0.
  return settings.value(key).toString().toInt();
}

// One past the largest entry index stored under group.
int storedEntries(QSettings *settings, const QString &group) {
  settings->beginGroup(group);
  int end = 0;
  for (const QString &name : settings->childGroups()) {
    bool ok = false;
    const int index = name.toInt(&ok);
    // Non-numeric groups are ignored, and skipping the largest int keeps index + 1 from
    // overflowing: groups "0", "2" and "x" give 3.
    if (ok && index >= 0 && index < std::numeric_limits<int>::max()) end = std::max(end, index + 1);
  }
  settings->endGroup();
  return end;
}

}  // namespace

void saveFileList(QSettings *settings, const QString &group,
                  const QList<KxWriteFlashParameters> &list) {
  settings->setValue(countKey(group), list.size());
  for (int i = 0; i < list.size(); ++i) {
    // Passed through uint16_t first, so only the command's low 16 bits are stored.
    settings->setValue(entryKey(group, i, "Cmd"), int(uint16_t(list[i].command)));
    settings->setValue(entryKey(group, i, "Para"), list[i].parameter);
    settings->setValue(entryKey(group, i, "FileName"), list[i].file);
  }
}

QList<KxWriteFlashParameters> loadFileList(QSettings *settings, const QString &group) {
  QList<KxWriteFlashParameters> list;
  // A negative or unreadable count yields 0 or less, and nothing is loaded.
  const int count =
      std::min(signedNumber(*settings, countKey(group)), storedEntries(settings, group));
  for (int i = 0; i < count; ++i) {
    list.append({signedNumber(*settings, entryKey(group, i, "Cmd")),
                 static_cast<uint32_t>(signedNumber(*settings, entryKey(group, i, "Para"))),
                 settings->value(entryKey(group, i, "FileName")).toString(), QByteArray()});
  }
  return list;
}
