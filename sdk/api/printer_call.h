#pragma once
// The frame every printer export shares (export_frame.h): an unknown or null
// handle gives 0 and writes nothing; otherwise the body runs with a
// reference held on the handle, and its success gives 1. A body that fails
// or throws gives 0 with its reason.
#include <cstdint>
#include <string_view>

#include "api/export_frame.h"
#include "printer/KxPosCommands.h"

namespace morvane {

template <typename Body>
int WithPrinterHandle(MV_HANDLE handle, Body body, const char *name = __builtin_FUNCTION()) {
  return SucceededWithHandle(handle, body, name);
}

// A zero-terminated argument; false for none.
inline bool TextArgument(const char *text, std::string_view &out) {
  if (text == nullptr) {
    RecordReason("text argument is NULL");
    return false;
  }
  out = text;
  return true;
}

// A caller's buffer of length bytes; false for a negative length, or for
// bytes without a buffer.
inline bool BytesArgument(const unsigned char *bytes, int length, std::string_view &out) {
  if (length < 0 || (bytes == nullptr && length > 0)) {
    RecordReason(length < 0 ? "byte count %d is negative" : "%d bytes but the buffer is NULL",
                 length);
    return false;
  }
  out = std::string_view(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
  return true;
}

// A receipt command of fixed form, from the command table.
inline int PosCommand(MV_HANDLE handle, const KxFixedCommand &command,
                      const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      handle, [&](KxSdkHandle &h) { return WriteFixed(h.posPrinter, command); }, name);
}

// A receipt setting the layout record keeps: `set` writes it and records
// it (KxPosCommands' setters).
template <typename Set>
int PosLayoutSetting(MV_HANDLE handle, Set set, const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      handle, [&](KxSdkHandle &h) { return set(h.posPrinter, h.posLayout); }, name);
}

// A receipt command built once the handle is known, in one write. A build
// that refuses (false) writes nothing.
template <typename Build>
int PosBuiltCommand(MV_HANDLE handle, Build build, const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      handle, [&](KxSdkHandle &h) { return h.posPrinter.WriteBuilt(build); }, name);
}

// A label command: the body is given the handle's label encoder.
template <typename Body>
int LabelCommand(MV_HANDLE handle, Body body, const char *name = __builtin_FUNCTION()) {
  return WithPrinterHandle(
      handle, [&](KxSdkHandle &h) { return body(h.labelPrinter); }, name);
}

}  // namespace morvane
