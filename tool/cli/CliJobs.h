// quorvel-cli's jobs, one row each (the port jobs, the network printer jobs
// and doctor alike): the name and files on the command line, the options it
// takes, the help lines, what the options become in the request, and the
// worker's request that runs it or the function that runs it alone.
#pragma once

#include "KxJobResult.h"

#include <QHash>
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
  // The network jobs' options that were given: long name to value.
  QHash<QString, QString> network;
};

// None, exactly one, one or more, or any number of files (or, for
// net-config, the printer's MAC).
enum class CliFiles { None, One, Many, Any };

// Where the help lists a job: with the port jobs, the network printer jobs
// or the checks of this machine.
enum class CliJobGroup { Port, Network, Machine };

struct CliJob {
  const char *name;
  CliJobGroup group;
  CliFiles files;
  const char *operand;    // what "needs" names when the files are missing
  const char *arguments;  // after the name in the help
  const char *help;       // its help lines, '\n' between them
  // The long names of the only options the job takes, ' ' between them;
  // null for the jobs that take the port, protocol and job options (and
  // none of the network jobs' options).
  const char *takes;
  // quorvel-cli reads the files into the entries itself (the worker does
  // not for this request).
  bool loadsFiles;
  // Takes --verify: what it writes can be read back through the protocol.
  bool verifies;
  // The worker's request whose result is the job's (unused by a job that
  // runs alone).
  KxJob request;
  // Fills the job's fields of the request; false with a message.
  bool (*prepare)(const CliJobArguments &arguments, CliRequest *request, QString *error);
  // Once every file was checked: what the request needs from the files
  // themselves (their sizes, a configuration's keys); false with a message.
  // Null when nothing.
  bool (*load)(CliRequest *request, QString *error);
  // Queues the request in the worker.
  void (*start)(WorkController &controller, const CliRequest &request);
  // A job without a port (and without the worker) runs here instead, and
  // returns the exit status; null for the worker's jobs.
  int (*runAlone)(const CliRequest &request);
};

// Null when no job has that name.
const CliJob *findCliJob(const QString &name);

// The help's sections of jobs: each group under its heading, the jobs in
// table order.
QString cliJobsHelp();
