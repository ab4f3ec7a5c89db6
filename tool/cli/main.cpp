// quorvel-cli: the update tool's jobs from the command line, run by the
// same worker as the window.
#include "CliOptions.h"
#include "CliRunner.h"

#include <morvane.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorvel-cli"));

  CliRequest request;
  QString error;
  // mid(1) drops the program name. Help and version go to standard output with status 0, and a
  // usage error goes to standard error with status 2.
  switch (parseCliArguments(app.arguments().mid(1), &request, &error)) {
    case CliParse::Help:
      std::fputs(cliHelpText().toLocal8Bit().constData(), stdout);
      return CliRunner::kSuccess;
    case CliParse::Version:
      std::printf("quorvel-cli (libmorvane %s)\n", MV_Library_Version());
      return CliRunner::kSuccess;
    case CliParse::Error:
      std::fprintf(stderr, "quorvel-cli: %s\nTry 'quorvel-cli --help' for more information.\n",
                   error.toLocal8Bit().constData());
      return CliRunner::kUsage;
    case CliParse::Run: break;
  }
  // Files are checked only after parsing succeeds, so a missing or unusable file ends the run with
  // status 1 before any job starts.
  if (!prepareInputFiles(&request, &error)) {
    std::fprintf(stderr, "quorvel-cli: %s\n", error.toLocal8Bit().constData());
    return CliRunner::kFailed;
  }
  // The job's own exit status becomes the process's.
  return runCliJob(request);
}
