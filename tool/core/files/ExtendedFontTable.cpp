/*
 * Writes each font's address and data length in upper-case hex and joins them into the table text,
 * encoded as UTF-8.
 */
#include "ExtendedFontTable.h"

#include <QStringList>

QByteArray extendedFontTable(const QList<KxWriteFlashParameters> &fonts) {
  QStringList items;
  for (const KxWriteFlashParameters &font : fonts) {
    items.append(QString::asprintf("[0x%X-0x%X]", font.parameter, unsigned(font.data.size())));
  }
  return QStringLiteral("[EXFONTTBL]\r\nFONTTBL=%1").arg(items.join(QLatin1Char(','))).toUtf8();
}
