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

// The set bits that stop the printer printing (offline, cover open, paper
// end, errors) in words; empty when it is ready.
std::string realTimeStatusStops(uint32_t status);

// Queries the real-time status, waiting at most timeout ms; false with the
// problem (the port closed or failed, no answer) when no answer came.
bool queryRealTimeStatus(MV_HANDLE handle, unsigned int timeout, uint32_t *status,
                         std::string *problem);

// The round trip that ends a job: the printer answered a real-time status
// query sent after every byte before it, and is ready. False with the
// reason otherwise.
bool confirmPrinted(MV_HANDLE handle, unsigned int timeout, std::string *problem);

// Queries the real-time status, waiting at most timeout ms, and writes the
// report to out with the answer in *answer; false with the problem when no
// answer came.
bool printStatusReport(MV_HANDLE handle, unsigned int timeout, std::FILE *out, uint32_t *answer,
                       std::string *problem);
