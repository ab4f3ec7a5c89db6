/*
 * Reads flash addresses out of file names and picks program addresses from words in a name.
 */
#include "FlashFileName.h"

#include <QFileInfo>

QString flashAddressText(const QString &path) {
  QString text = QFileInfo(path).fileName();
  // "(1A0000)gb2312.bin" gives "(1A0000)gb2312", then "1A0000)gb2312", then "1A0000". A name
  // without '.' is kept whole, since left(-1) returns everything.
  text = text.left(text.indexOf(QLatin1Char('.'))).mid(1);
  const int close = text.indexOf(QLatin1Char(')'));
  if (close >= 0) text.truncate(close);
  return text;
}

uint32_t flashHexNumber(const QString &text) {
  bool ok = false;
  // Above 0x7FFFFFFF the conversion to int fails, which gives 0.
  const int number = text.toInt(&ok, 16);
  return ok ? static_cast<uint32_t>(number) : 0;
}

uint32_t flashAddressFromFileName(const QString &path) {
  return flashHexNumber(flashAddressText(path));
}

uint32_t programAddressFromFileName(const QString &path) {
  const QString name = QFileInfo(path).completeBaseName();
  // Checked in this order: a name with both "ForFlashTest" and "boot" gets 0x100000.
  if (name.contains(QLatin1String("ForFlashTest"), Qt::CaseInsensitive)) return 0x100000;
  if (name.contains(QLatin1String("boot"), Qt::CaseInsensitive)) return 0x40000;
  return 0x200000;
}
