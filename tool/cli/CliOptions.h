// The command line of quorvel-cli, turned into the worker's request records.
#pragma once

#include "CliJobs.h"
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
  QList<KxWriteFlashParameters> entries;  // write (data filled) and fonts
};

enum class CliParse { Run, Help, Version, Error };

// Parses arguments (without the program name). Error leaves a message.
CliParse parseCliArguments(const QStringList &arguments, CliRequest *request, QString *error);

// For a job that sends its files' bytes itself, reads every file into its
// entry; false with a message when one cannot be read or is empty.
bool loadWriteData(CliRequest *request, QString *error);

QString cliHelpText();
