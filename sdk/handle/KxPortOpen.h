#pragma once
#include <functional>

#include "handle/KxSdkHandle.h"

namespace morvane {

// Opens one transport of a fresh handle with the open's arguments, stores
// the names and settings it was given, and returns the opened port, or null.
using KxTransportOpener = std::function<KxIO *(KxSdkHandle &handle)>;

// The open sequence every open shares: a handle, its transport, a registry
// entry and the post-open setup. The handle's identifier, or null with
// nothing left open.
MV_HANDLE OpenHandle(int32_t kind, int32_t statusReport, const KxTransportOpener &open);

// As OpenHandle, and also, as the MV_Port_Open exports do: installs the
// closed hook, then fires OnPortOpened or OnPortOpenFailed with a copy of
// eventName from a short-lived thread that has started before this returns.
MV_HANDLE OpenHandleWithEvents(const char *eventName, int32_t kind, int32_t statusReport,
                               const KxTransportOpener &open);

}  // namespace morvane
