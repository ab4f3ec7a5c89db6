#include "PrintStatus.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {

// The bits of the replies to DLE EOT 1 to 4 as ESC/POS printers set them.
struct StatusBit {
  int byte;  // n - 1
  uint8_t mask;
  const char *meaning;
  bool stops;  // the printer does not print while it is set
};
const StatusBit kBits[] = {
    {0, 0x08, "offline", true},
    {1, 0x04, "cover open", true},
    {1, 0x08, "paper fed by the feed button", false},
    {1, 0x20, "printing stopped at the paper end", true},
    {1, 0x40, "error", true},
    {2, 0x08, "cutter error", true},
    {2, 0x20, "unrecoverable error", true},
    {2, 0x40, "error that clears by itself", true},
    {3, 0x0C, "paper near its end", false},
    {3, 0x60, "paper end", true},
};

// The meanings of the set bits, those that stop printing alone when asked.
std::string statusWords(uint32_t status, bool stoppingOnly) {
  std::string words;
  for (const StatusBit &bit : kBits) {
    if (((status >> (8 * bit.byte)) & bit.mask) == 0 || (stoppingOnly && !bit.stops)) continue;
    words += words.empty() ? "" : ", ";
    words += bit.meaning;
  }
  return words;
}

// The printer's first status packet follows the query; this long is
// enough on every port without making the job slow.
constexpr auto kStatePatience = std::chrono::milliseconds(500);

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// "2026-12-17 00:50:01 UTC", or "not reported" for a time of 0.
std::string reportedAt(int64_t ms) {
  if (ms == 0) return "not reported";
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "reported %Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

}  // namespace

std::string describeRealTimeStatus(uint32_t status) {
  const std::string words = statusWords(status, false);
  // Offline alone says why in the other words; none of them means online.
  return words.empty() ? "online" : words;
}

std::string realTimeStatusStops(uint32_t status) { return statusWords(status, true); }

bool queryRealTimeStatus(MV_HANDLE handle, unsigned int timeout, uint32_t *status,
                         std::string *problem) {
  const auto start = std::chrono::steady_clock::now();
  *status = static_cast<uint32_t>(MV_Pos_QueryRTStatus(handle, timeout));
  if (*status != 0) return true;
  // Well before the time-out only a failed write or a closed port ends it
  // (the query counts whole milliseconds from its own start).
  if (MV_Port_IsOpened(handle) != 1) {
    *problem = "the port closed before the printer answered";
  } else if (std::chrono::steady_clock::now() - start <
             std::chrono::milliseconds(timeout) * 9 / 10) {
    *problem = "the port failed before the printer answered";
  } else {
    *problem = "no answer to the real-time status query within " + std::to_string(timeout) + " ms";
  }
  return false;
}

bool confirmPrinted(MV_HANDLE handle, unsigned int timeout, std::string *problem) {
  uint32_t status = 0;
  if (!queryRealTimeStatus(handle, timeout, &status, problem)) return false;
  const std::string stops = realTimeStatusStops(status);
  if (stops.empty()) return true;
  *problem = "the printer is not ready: " + stops;
  return false;
}

bool printStatusReport(MV_HANDLE handle, unsigned int timeout, std::FILE *out, uint32_t *answer,
                       std::string *problem) {
  uint32_t status = 0;
  if (!queryRealTimeStatus(handle, timeout, &status, problem)) return false;
  *answer = status;
  uint64_t error = 0;
  uint64_t info = 0;
  int64_t time = 0;
  const auto end = std::chrono::steady_clock::now() + kStatePatience;
  while (MV_Printer_GetPrinterStatusInfo(handle, &error, &info, &time) == 1 && time == 0 &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  unsigned int printed = 0;
  unsigned int received = 0;
  int64_t printedAt = 0;
  int64_t receivedAt = 0;
  MV_Printer_GetPrinterPrintedInfo(handle, &printed, &printedAt);
  MV_Printer_GetPrinterReceivedInfo(handle, &received, &receivedAt);

  std::fprintf(out, "real-time status: %02X %02X %02X %02X: %s\n", status & 0xFF,
               (status >> 8) & 0xFF, (status >> 16) & 0xFF, status >> 24,
               describeRealTimeStatus(status).c_str());
  if (time == 0) {
    std::fprintf(out, "printer status: not reported\n");
  } else {
    std::fprintf(out, "printer status: error %s, info %s, %s\n", hex(error).c_str(),
                 hex(info).c_str(), reportedAt(time).c_str());
  }
  std::fprintf(out, "lines printed: %u, %s\n", printed, reportedAt(printedAt).c_str());
  std::fprintf(out, "bytes received: %u, %s\n", received, reportedAt(receivedAt).c_str());
  return true;
}
