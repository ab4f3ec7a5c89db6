/*
 * Reads the hexadecimal address out of a flash file name: "(1A0000)gb2312.bin" gives 0x1A0000, and
 * a name without a number gives 0.
 */
#include "FlashFileName.h"

#include <QFileInfo>

uint32_t flashAddressFromFileName(const QString &path) {
  QString text = QFileInfo(path).fileName();
  text = text.left(text.indexOf(QLatin1Char('.'))).mid(1);
  const int close = text.indexOf(QLatin1Char(')'));
  if (close >= 0) text.truncate(close);
  bool ok = false;
  const int address = text.toInt(&ok, 16);
  return ok ? static_cast<uint32_t>(address) : 0;
}
