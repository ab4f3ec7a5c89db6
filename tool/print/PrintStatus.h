// The status job: the printer's real-time status bytes and the status it
// reports by itself, in words.
#pragma once

#include <morvane.h>

#include <cstdint>
#include <cstdio>
#include <string>

// The four real-time status bytes (n = 1 in bits 0-7 to n = 4 in bits
// 24-31) in words: "online" or what the set bits say.
std::string describeRealTimeStatus(uint32_t status);

// Queries the real-time status, waiting at most timeout ms, and writes the
// report to out; false with the problem when no answer came.
bool printStatusReport(MV_HANDLE handle, unsigned int timeout, std::FILE *out,
                       std::string *problem);
