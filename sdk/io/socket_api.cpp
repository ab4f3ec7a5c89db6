// The opens of the network ports.
#include "io/KxPortOpen.h"
#include "io/KxSdkHandle.h"

using namespace morvane;

extern "C" {

MV_API MV_HANDLE MV_Port_OpenTcp(const char *localAddress, const char *host, unsigned short port,
                                 unsigned int timeout, int statusReport) {
  return OpenHandleWithEvents(host, kPortTcp, statusReport, [&](KxSdkHandle &h) -> KxIO * {
    if (!h.tcpIO.Connect(localAddress, host, port, timeout)) return nullptr;
    // A printer that vanished without a word is noticed within seconds:
    // first probe after 6 s of silence, then every 2 s.
    h.tcpIO.SetKeepAliveValues(1, 6000, 2000, 3);
    KxSdkHandle::CopyName(h.networkHost, host);
    h.tcpPort = port;
    return &h.tcpIO;
  });
}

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
