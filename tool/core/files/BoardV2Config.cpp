/*
 * Reads a V2 board's three load addresses out of its INI file through QSettings, matching section
 * and key names without regard to letter case.
 */
#include "BoardV2Config.h"

#include <QSettings>
#include <QStringList>

namespace {

const QString kSection = QStringLiteral("APPADDR");

uint32_t addressValue(const QString &text) {
  const QString value = text.trimmed();
  bool ok = false;
  // "0x1A0000" is read as hex and "2048" as decimal. "0x" alone, "12ab" or a negative number fails
  // and gives 0.
  const bool hex = value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
  const uint32_t number = hex ? value.mid(2).toUInt(&ok, 16) : value.toUInt(&ok, 10);
  return ok ? number : 0;
}

// The value of a key in the group, found ignoring letter case.
QString valueIgnoringCase(QSettings &settings, const QString &key) {
  // The first key in childKeys() order that matches wins when several differ only in case.
  for (const QString &candidate : settings.childKeys()) {
    if (candidate.compare(key, Qt::CaseInsensitive) == 0) {
      return settings.value(candidate).toString();
    }
  }
  return QString();
}

}  // namespace

BoardV2Addresses readBoardV2Addresses(const QString &path) {
  BoardV2Addresses addresses;
  QSettings settings(path, QSettings::IniFormat);
  for (const QString &group : settings.childGroups()) {
    // Only the first matching section is read. With none, all three addresses stay 0 and valid()
    // is false.
    if (group.compare(kSection, Qt::CaseInsensitive) != 0) continue;
    settings.beginGroup(group);
    addresses.isp = addressValue(valueIgnoringCase(settings, QStringLiteral("ISP_ADDR")));
    addresses.factory = addressValue(valueIgnoringCase(settings, QStringLiteral("APP_FAC_ADDR")));
    addresses.font = addressValue(valueIgnoringCase(settings, QStringLiteral("FONT_ADDR")));
    settings.endGroup();
    break;
  }
  return addresses;
}
