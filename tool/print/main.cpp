// morvane-print: jobs for a receipt printer from the command line, through
// the SDK's exports alone.
#include "PrintOptions.h"
#include "PrintStatus.h"

#include <morvane.h>

#include <cstdio>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The printer answered but cannot print (paper end, cover open, an error).
constexpr int kNotReady = 3;

// Why the SDK's last call on this thread failed; empty when it kept no
// reason.
std::string sdkReason() {
  const char *reason = MV_Library_GetLastError();
  return reason != nullptr ? reason : "";
}

// The jobs in order, then the round trip that shows the printer took them.
int runJobs(MV_HANDLE handle, const PrintRequest &request, const std::string &where) {
  const auto fail = [&](const char *what, const std::string &problem) {
    std::fprintf(stderr, "morvane-print: %s on %s failed: %s\n", what, where.c_str(),
                 problem.c_str());
    return kFailed;
  };
  if (request.reset && MV_Pos_ResetPrinter(handle) != 1) {
    return fail("reset", MV_Port_IsOpened(handle) != 1 ? "the port closed" : "the write timed out");
  }
  for (const PrintCall &call : request.calls) {
    PrintRun run{request.timeout, {}, false};
    if (call.job->run(handle, call, &run)) continue;
    if (run.notReady) {
      std::fprintf(stderr, "morvane-print: %s on %s: %s\n", call.job->name, where.c_str(),
                   run.problem.c_str());
      return kNotReady;
    }
    // What the port knows comes first: a closed port explains any failure.
    if (MV_Port_IsOpened(handle) != 1) {
      run.problem = "the port closed";
    } else if (run.problem.empty()) {
      // On an open port a job fails by a write that timed out, or by the
      // SDK refusing its arguments; the SDK's reason tells which.
      const std::string reason = sdkReason();
      if (reason.empty() || reason.find("time-out") != std::string::npos) {
        run.problem = "a write timed out after " + std::to_string(request.timeout) +
                      " ms, not all of it written" + (reason.empty() ? "" : " (" + reason + ")");
      } else {
        run.problem = reason;
      }
    }
    return fail(call.job->name, run.problem);
  }
  // A status job last was itself the round trip; a port that answers
  // nothing cannot confirm.
  if (!request.confirm || !request.port.answers() || request.calls.back().job->needsReplies) {
    return kSuccess;
  }
  std::string problem;
  if (confirmPrinted(handle, request.timeout, &problem)) return kSuccess;
  return fail("confirming the jobs", problem);
}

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
    // The system's cause first; the SDK's reason when the system finds none.
    std::string cause = request.port.whyNotOpen(request.timeout);
    if (cause.empty()) cause = sdkReason();
    std::fprintf(stderr, "morvane-print: cannot open %s%s\n", where.c_str(),
                 cause.empty() ? "" : (": " + cause).c_str());
    return kFailed;
  }
  MV_Port_SetDefaultWriteTimeout(handle, request.timeout);
  const int status = runJobs(handle, request, where);
  MV_Port_Close(handle);
  return status;
}
