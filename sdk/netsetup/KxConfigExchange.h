#pragma once
#include <cstdint>

#include "netsetup/KxConfigPackets.h"

namespace morvane {

// Sends request from localAddress:localPort to remoteAddress:remotePort
// every resendIntervalMs until the printer's reply comes or timeoutMs has
// passed (a wait for a reply that started before it runs to its end). True
// when the reply came.
bool ExchangeConfigRequest(const char *localAddress, uint16_t localPort, const char *remoteAddress,
                           uint16_t remotePort, const KxConfigRequest &request,
                           uint32_t resendIntervalMs, uint32_t timeoutMs);

}  // namespace morvane
