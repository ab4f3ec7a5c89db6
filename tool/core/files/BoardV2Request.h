// What a V2 board download sends, prepared from the configuration file, the
// boot loader, the factory program and the extra fonts before any packet
// goes out.
#pragma once

#include "KxRequestRecords.h"

#include <QList>
#include <QString>

struct BoardV2Request {
  QList<KxWriteFlashParameters> configuration;  // the configuration file at 0
  QList<KxWriteFlashParameters> programs;       // boot loader, factory program
  QList<KxWriteFlashParameters> fonts;          // data filled
  QList<KxWriteFlashParameters> extraData;      // the extended font table
};

// Paths in their stored (application-relative) form; an empty boot or
// factory path leaves that program out. False with the message to show.
bool prepareBoardV2Request(const QString &configFile, const QString &bootFile,
                           const QString &factoryFile, QList<KxWriteFlashParameters> fonts,
                           BoardV2Request *request, QString *error);
