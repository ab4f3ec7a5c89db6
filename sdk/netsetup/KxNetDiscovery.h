#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "netsetup/KxDiscoveryPackets.h"

namespace morvane {

// Called on the receive threads, possibly at once, for every accepted
// reply: the local address it arrived on and what it reports.
using KxDiscoveryCallback =
    std::function<void(const std::string &localAddress, const KxDiscoveredPrinter &printer)>;

// Broadcasts both discovery queries from every local IPv4 address about
// four times a second for timeoutMs (whole seconds, rounded up), until
// *cancel (when not null) becomes non-zero. Every reply is reported, each
// time it comes. Returns when every receive thread has ended, so the
// callback is never called afterwards.
void DiscoverNetPrinters(uint32_t timeoutMs, const int *cancel,
                         const KxDiscoveryCallback &callback);

}  // namespace morvane
