// The command line of quorvel-cli, turned into the worker's request records.
#pragma once

#include "CliJobs.h"
#include "CliNetJobs.h"
#include "KxRequestRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

struct CliRequest {
  const CliJob *job = nullptr;
  KxIOPortConfiguration port{};
  KxProtoParameters proto{};
  KxReadFlashParameters read{};
  QString outputFile;  // read-flash: empty means a dump on standard output
  KxUpdateProgramParameters update{};
  QList<KxWriteFlashParameters> entries;  // write (data filled), fonts, a board's fonts
  KxDownloadBootParameters boot{};
  // pack and the board jobs: the flash size, 0 until it is chosen from the
  // files; the board's groups besides its fonts.
  size_t flashSize = 0;
  QList<KxWriteFlashParameters> configuration;
  QList<KxWriteFlashParameters> programs;
  QList<KxWriteFlashParameters> internalFonts;
  QList<KxWriteFlashParameters> extraData;
  // board-v2: the files as given, placed once the configuration is read.
  QString bootFile;
  QString factoryFile;
  // search, net-config and wifi.
  CliNetRequest net;
};

enum class CliParse { Run, Help, Version, Error };

// Parses arguments (without the program name). Error leaves a message.
CliParse parseCliArguments(const QStringList &arguments, CliRequest *request, QString *error);

// Checks every file of the request before the job starts, so that none
// that cannot be sent (missing, empty, no regular file, too large) reaches
// the worker, and reads the files of a job that sends their bytes itself
// into their entries; false with the reason.
bool prepareInputFiles(CliRequest *request, QString *error);

QString cliHelpText();
