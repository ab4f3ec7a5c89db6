#pragma once
#include <functional>
#include <memory>

#include "handle/KxSdkHandle.h"

namespace morvane {

// Opens a port of one transport for a fresh handle with the open's
// arguments and returns it, or null (KxTransportOpeners.h).
using KxTransportOpener = std::function<std::unique_ptr<KxIO>(KxSdkHandle &handle)>;

// The open sequence every open shares: a handle, its transport, a registry
// entry and the post-open setup. The handle's identifier, or null with
// nothing left open.
MV_HANDLE OpenHandle(int32_t kind, int32_t statusReport, const KxTransportOpener &open);

// As OpenHandle, and also, as the MV_Port_Open exports do: installs the
// closed hook, then announces the open (AnnounceOpen).
MV_HANDLE OpenHandleWithEvents(const char *eventName, int32_t kind, int32_t statusReport,
                               const KxTransportOpener &open);

// Fires OnPortOpened(id, eventName) when id is a handle and
// OnPortOpenFailed(null, eventName) when it is null, with a copy of
// eventName from a short-lived thread that has started before this
// returns. Returns id.
MV_HANDLE AnnounceOpen(const char *eventName, MV_HANDLE id);

}  // namespace morvane
