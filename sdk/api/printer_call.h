#pragma once
// The frame every printer export shares: an unknown or null handle gives 0
// and writes nothing; otherwise the body runs with a reference held on the
// handle, and its success gives 1. A body that runs out of memory gives 0:
// no exception crosses the C interface.
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string_view>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"

namespace morvane {

template <typename Body>
int WithPrinterHandle(MV_HANDLE handle, Body body) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  try {
    return body(*ref) ? 1 : 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

// A zero-terminated argument; false for none.
inline bool TextArgument(const char *text, std::string_view &out) {
  if (text == nullptr) return false;
  out = text;
  return true;
}

// A caller's buffer of length bytes; false for a negative length, or for
// bytes without a buffer.
inline bool BytesArgument(const unsigned char *bytes, int length, std::string_view &out) {
  if (length < 0 || (bytes == nullptr && length > 0)) return false;
  out = std::string_view(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
  return true;
}

// A receipt command of fixed bytes.
inline int PosCommand(MV_HANDLE handle, std::initializer_list<uint8_t> bytes) {
  return WithPrinterHandle(handle,
                           [&](KxSdkHandle &h) { return h.posPrinter.WriteCommand(bytes); });
}

// A receipt setting the layout record keeps: recorded only once its command
// went out whole.
template <typename Record>
int PosSetting(MV_HANDLE handle, std::initializer_list<uint8_t> bytes, Record record) {
  return WithPrinterHandle(handle, [&](KxSdkHandle &h) {
    if (!h.posPrinter.WriteCommand(bytes)) return false;
    record(h.posLayout);
    return true;
  });
}

// A receipt command built once the handle is known, in one write. A build
// that refuses (false) writes nothing.
template <typename Build>
int PosBuiltCommand(MV_HANDLE handle, Build build) {
  return WithPrinterHandle(handle, [&](KxSdkHandle &h) { return h.posPrinter.WriteBuilt(build); });
}

// A label command: the body is given the handle's label encoder.
template <typename Body>
int LabelCommand(MV_HANDLE handle, Body body) {
  return WithPrinterHandle(handle, [&](KxSdkHandle &h) { return body(h.labelPrinter); });
}

}  // namespace morvane
