// quorvel-cli's jobs, one row each: the name and files on the command line,
// the help line, what the job options become in the request, and the
// worker's request that runs it.
#pragma once

#include "KxJobResult.h"

#include <QString>
#include <QStringList>

class WorkController;
struct CliRequest;

// The job's part of the command line, as written.
struct CliJobArguments {
  QStringList files;
  bool commandGiven = false;
  QString command;
  QString address;
  QString length;
  QString output;
  bool cpuGiven = false;
  QString cpu;
  // The serial settings given on the command line, which a boot download
  // keeps instead of its chip's own.
  bool baudGiven = false;
  bool stopBitsGiven = false;
  bool flashSizeGiven = false;
  QString flashSize;
  QString configFile;
  QStringList programs;
  QString internalFont;
  QString bootFile;
  QString factoryFile;
};

// None, exactly one, one or more, or any number of files.
enum class CliFiles { None, One, Many, Any };

struct CliJob {
  const char *name;
  CliFiles files;
  const char *arguments;  // after the name in the help
  const char *help;       // its help lines, '\n' between them
  // quorvel-cli reads the files into the entries itself (the worker does
  // not for this request).
  bool loadsFiles;
  // Takes --verify: what it writes can be read back through the protocol.
  bool verifies;
  // The worker's request whose result is the job's.
  KxJob request;
  // Fills the job's fields of the request; false with a message.
  bool (*prepare)(const CliJobArguments &arguments, CliRequest *request, QString *error);
  // Once every file was checked: what the request needs from the files
  // themselves (their sizes, a configuration's keys); false with a message.
  // Null when nothing.
  bool (*load)(CliRequest *request, QString *error);
  // Queues the request in the worker.
  void (*start)(WorkController &controller, const CliRequest &request);
  // A job without a port runs here instead, and returns the exit status.
  int (*runAlone)(const CliRequest &request);
};

// Null when no job has that name.
const CliJob *findCliJob(const QString &name);

// The help's lines for the jobs, in table order.
QString cliJobsHelp();
