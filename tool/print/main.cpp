// morvane-print: jobs for a receipt printer from the command line, through
// the SDK's exports alone.
#include "PrintOptions.h"

#include <morvane.h>

#include <cstdio>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

}  // namespace

int main(int argc, char *argv[]) {
  PrintRequest request;
  std::string error;
  switch (parsePrintArguments(std::vector<std::string>(argv + 1, argv + argc), &request, &error)) {
    case PrintParse::Help: std::fputs(printHelpText().c_str(), stdout); return kSuccess;
    case PrintParse::Version:
      std::printf("morvane-print (libmorvane %s)\n", MV_Library_Version());
      return kSuccess;
    case PrintParse::Error:
      std::fprintf(stderr, "morvane-print: %s\nTry 'morvane-print --help' for more information.\n",
                   error.c_str());
      return kUsage;
    case PrintParse::Run: break;
  }

  const std::string where = request.port.describe();
  MV_HANDLE handle = request.port.open(request.timeout);
  if (handle == nullptr) {
    std::fprintf(stderr, "morvane-print: cannot open %s\n", where.c_str());
    return kFailed;
  }
  MV_Port_SetDefaultWriteTimeout(handle, request.timeout);
  int status = kSuccess;
  for (const PrintCall &call : request.calls) {
    std::string problem;
    if (call.job->run(handle, call, request.timeout, &problem)) continue;
    // What the port knows comes first: a closed port explains any failure.
    if (MV_Port_IsOpened(handle) != 1) {
      problem = "the port closed";
    } else if (problem.empty()) {
      problem = "not all of it was written";
    }
    std::fprintf(stderr, "morvane-print: %s on %s failed: %s\n", call.job->name, where.c_str(),
                 problem.c_str());
    status = kFailed;
    break;
  }
  MV_Port_Close(handle);
  return status;
}
