// quorvel-cli: the update tool's jobs from the command line, run by the
// same worker as the window.
#include "CliNetJobs.h"
#include "CliOptions.h"
#include "CliRunner.h"
#include "SetupDoctor.h"

#include <morvane.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorvel-cli"));

  if (isCliNetJob(app.arguments().mid(1))) return runCliNetJob(app.arguments().mid(1));

  CliRequest request;
  QString error;
  const CliParse parsed = parseCliArguments(app.arguments().mid(1), &request, &error);
  switch (parsed) {
    case CliParse::Help:
      std::fputs(cliHelpText().toLocal8Bit().constData(), stdout);
      return CliRunner::kSuccess;
    case CliParse::Doctor: {
      const QList<DoctorFinding> findings = SetupDoctor::examine(SetupDoctor::System::current());
      std::fputs(SetupDoctor::report(findings).toLocal8Bit().constData(), stdout);
      return SetupDoctor::allGood(findings) ? CliRunner::kSuccess : CliRunner::kFailed;
    }
    case CliParse::Version:
      std::printf("quorvel-cli (libmorvane %s)\n", MV_Library_Version());
      return CliRunner::kSuccess;
    case CliParse::Error:
      std::fprintf(stderr, "quorvel-cli: %s\nTry 'quorvel-cli --help' for more information.\n",
                   error.toLocal8Bit().constData());
      return CliRunner::kUsage;
    case CliParse::Run: break;
  }
  if (!prepareInputFiles(&request, &error)) {
    std::fprintf(stderr, "quorvel-cli: %s\n", error.toLocal8Bit().constData());
    return CliRunner::kFailed;
  }
  if (request.job->runAlone != nullptr) return request.job->runAlone(request);

  CliRunner runner(request);
  runner.start();
  return app.exec();
}
