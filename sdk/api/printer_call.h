#pragma once
// The frame every printer export shares: an unknown or null handle gives 0
// and writes nothing; otherwise the body runs with a reference held on the
// handle, and its success gives 1.
#include <cstdint>
#include <initializer_list>
#include <new>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"

namespace morvane {

template <typename Body>
int WithPrinterHandle(MV_HANDLE handle, Body body) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  return body(*ref) ? 1 : 0;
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
// that refuses (false) or finds no memory writes nothing.
template <typename Build>
int PosBuiltCommand(MV_HANDLE handle, Build build) {
  return WithPrinterHandle(handle, [&](KxSdkHandle &h) {
    std::vector<uint8_t> command;
    try {
      if (!build(command)) return false;
    } catch (const std::bad_alloc &) {
      return false;
    }
    return h.posPrinter.WriteCommand(command);
  });
}

}  // namespace morvane
