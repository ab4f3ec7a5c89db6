// The command line of quorvel-cli, turned into the worker's request records.
#pragma once

#include "KxRequestRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

enum class CliJob { Test, Clear, StopAtBoot, ReadFlash, UpdateProgram, Write, Fonts };

struct CliRequest {
  CliJob job = CliJob::Test;
  QString jobName;  // as written on the command line
  KxIOPortConfiguration port{};
  KxProtoParameters proto{};
  KxReadFlashParameters read{};
  QString outputFile;  // read-flash: empty means a dump on standard output
  KxUpdateProgramParameters update{};
  QList<KxWriteFlashParameters> entries;  // write (data filled) and fonts
  // Transfer sizes by the progress hint the worker shows for them.
  QHash<QString, qint64> transferSizes;
};

enum class CliParse { Run, Help, Version, Error };

// Parses arguments (without the program name). Error leaves a message.
CliParse parseCliArguments(const QStringList &arguments, CliRequest *request, QString *error);

// write: reads every file into its entry; false with a message when one
// cannot be read or is empty.
bool loadWriteData(CliRequest *request, QString *error);

QString cliHelpText();
