#pragma once
// The frame every export runs in: the export's name for the reasons recorded
// inside it, the handle reference where there is one, and no exception
// across the C interface: an exception becomes the export's failure value
// and its reason.
//
// The export's name comes from __builtin_FUNCTION() as a default argument,
// so a call inside an export names it without repeating it; a helper that
// calls a frame for an export takes the same default argument and passes it
// on.
#include <exception>
#include <new>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "platform/last_error.h"

namespace morvane {

// Runs body(); an exception gives `failure`.
template <typename R, typename Body>
R Guarded(R failure, Body body, const char *name = __builtin_FUNCTION()) noexcept {
  KxReasonScope scope(name);
  try {
    return body();
  } catch (const std::bad_alloc &) {
    RecordReason("out of memory");
  } catch (const std::exception &e) {
    RecordReason("%s", e.what());
  } catch (...) {
    RecordReason("unexpected failure");
  }
  return failure;
}

// Runs body(handle) with a reference held on the handle; an unknown or null
// handle gives `failure`.
template <typename R, typename Body>
R WithHandle(MV_HANDLE handle, R failure, Body body,
             const char *name = __builtin_FUNCTION()) noexcept {
  return Guarded(
      failure,
      [&]() -> R {
        KxHandleRef ref(handle);
        if (!ref) {
          RecordReason("handle %p is not an open SDK handle", handle);
          return failure;
        }
        return body(*ref);
      },
      name);
}

// A 1/0 export: body's true gives 1. A false that recorded no reason of its
// own still leaves one, so that no failure goes without a word.
template <typename Body>
int Succeeded(Body body, const char *name = __builtin_FUNCTION()) noexcept {
  return Guarded(
      0,
      [&]() -> int {
        const uint64_t before = ReasonCount();
        if (body()) return 1;
        if (ReasonCount() == before) RecordReason("refused");
        return 0;
      },
      name);
}

// A 1/0 export on a handle.
template <typename Body>
int SucceededWithHandle(MV_HANDLE handle, Body body,
                        const char *name = __builtin_FUNCTION()) noexcept {
  return WithHandle(
      handle, 0, [&](KxSdkHandle &h) { return Succeeded([&] { return body(h); }, name); }, name);
}

// An open export: `open` runs the open sequence; null with its reason. An
// open that failed without telling why says at least what it tried.
template <typename Open>
MV_HANDLE OpenFrame(const char *what, const char *portName, Open open,
                    const char *name = __builtin_FUNCTION()) noexcept {
  return Guarded<MV_HANDLE>(
      nullptr,
      [&] {
        const uint64_t before = ReasonCount();
        MV_HANDLE id = open();
        if (id == nullptr && ReasonCount() == before)
          RecordReason("cannot open %s \"%s\"", what, portName != nullptr ? portName : "(NULL)");
        return id;
      },
      name);
}

}  // namespace morvane
