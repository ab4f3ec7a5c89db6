// quorvel-cli's network printer jobs: search, net-config and wifi. They
// take no port and no worker: each is a call of the SDK's network setup,
// made on a thread of its own while the main thread waits for it or for
// Ctrl-C.
#pragma once

#include <QString>
#include <QStringList>

// Whether the arguments (without the program name) name one of these jobs.
bool isCliNetJob(const QStringList &arguments);

// Parses and runs the job; the exit status (as CliRunner's).
int runCliNetJob(const QStringList &arguments);

// The help's lines for these jobs and their options.
QString cliNetJobsHelp();
