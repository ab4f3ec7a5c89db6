/*
 * Keeps each thread's last failure reason in fixed thread-local storage, along with a count of the
 * reasons recorded. RecordReason and Refuse both format through RecordV, which adds the name of
 * the outermost live KxReasonScope and does nothing while a KxQuietReasons lives. Both scope
 * classes save the previous state and restore it on destruction, so they must nest.
 */
#include "platform/last_error.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debug.h"

namespace morvane {

namespace {

// Fixed storage: recording a reason must work when memory has run out.
thread_local char tReason[512];
thread_local uint64_t tCount = 0;
thread_local const char *tExport = nullptr;
thread_local bool tQuiet = false;

void RecordV(const char *format, va_list args) {
  if (tQuiet) return;
  int used = 0;
  if (tExport != nullptr) used = std::snprintf(tReason, sizeof tReason, "%s: ", tExport);
  // If the prefix fails or fills the buffer, the reason is written from the start, so it is still
  // recorded.
  if (used < 0 || static_cast<size_t>(used) >= sizeof tReason) used = 0;
  std::vsnprintf(tReason + used, sizeof tReason - static_cast<size_t>(used), format, args);
  ++tCount;
  DebugPrint("%s", tReason);
}

}  // namespace

void RecordReason(const char *format, ...) {
  va_list args;
  va_start(args, format);
  RecordV(format, args);
  va_end(args);
}

bool Refuse(const char *format, ...) {
  va_list args;
  va_start(args, format);
  RecordV(format, args);
  va_end(args);
  return false;
}

const char *LastReason() { return tReason; }

uint64_t ReasonCount() { return tCount; }

KxReasonScope::KxReasonScope(const char *exportName) : outer_(tExport) {
  if (tExport == nullptr) tExport = exportName;
}

KxReasonScope::~KxReasonScope() { tExport = outer_; }

KxQuietReasons::KxQuietReasons() : outer_(tQuiet) { tQuiet = true; }

KxQuietReasons::~KxQuietReasons() { tQuiet = outer_; }

}  // namespace morvane
