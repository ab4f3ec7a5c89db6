// The opens of the network ports.
#include "io/KxPortOpen.h"
#include "io/KxSdkHandle.h"

using namespace morvane;

extern "C" {

MV_API MV_HANDLE MV_Proto_OpenUdp(const char *localAddress, unsigned short localPort,
                                  const char *remoteAddress, unsigned short remotePort) {
  return OpenHandle(kPortUdp, 0, [&](KxSdkHandle &h) -> KxIO * {
    if (!h.udpIO.Open(localAddress, localPort, remoteAddress, remotePort)) return nullptr;
    KxSdkHandle::CopyName(h.networkHost, remoteAddress);
    h.udpPort = remotePort;
    // Datagrams arrive whole or not at all; their check bytes are not checked.
    h.proto.SetChecks(false);
    return &h.udpIO;
  });
}

}  // extern "C"
