#pragma once
// The frame every printer export shares: an unknown or null handle gives 0
// and writes nothing; otherwise the body runs with a reference held on the
// handle, and its success gives 1.
#include <cstdint>
#include <initializer_list>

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
  return WithPrinterHandle(handle, [&](KxSdkHandle &h) {
    return h.posPrinter.WriteCommand(bytes.begin(), static_cast<int32_t>(bytes.size()));
  });
}

}  // namespace morvane
