// A file list in the window's settings file: "<group>/FileCount", then per
// entry "<group>/<index>/Cmd", "Para" and "FileName".
#pragma once

#include "KxRequestRecords.h"

#include <QList>
#include <QSettings>
#include <QString>

void saveFileList(QSettings *settings, const QString &group,
                  const QList<KxWriteFlashParameters> &list);
// Numbers outside the signed 32-bit range, and other texts, read as 0; an
// address stored above that range comes back as 0. A count beyond the
// last index the file holds reads as that index + 1, so a damaged or
// hostile file cannot make the window build billions of empty entries.
QList<KxWriteFlashParameters> loadFileList(QSettings *settings, const QString &group);
