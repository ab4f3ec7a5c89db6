/*
 * Wide-text opens convert their addresses to narrow text and forward to the platform's opens. The
 * timed read and write set the socket's time-out for each call, then do one receive, or one send
 * to the stored remote end.
 */
#include "io/transports/KxUdpClientIO.h"

#include "platform/wide_text.h"

namespace morvane {

bool KxUdpClientIO::Open(const char *name) { return Open(nullptr, 0, name, kDefaultRemotePort); }

bool KxUdpClientIO::OpenWide(const MV_WCHAR *localAddress, uint16_t localPort,
                             const MV_WCHAR *remoteAddress, uint16_t remotePort) {
  return Open(WideToNarrow(localAddress).c_str(), localPort, WideToNarrow(remoteAddress).c_str(),
              remotePort);
}

bool KxUdpClientIO::OpenNoThreadWide(const MV_WCHAR *localAddress, uint16_t localPort,
                                     const MV_WCHAR *remoteAddress, uint16_t remotePort) {
  return OpenNoThread(WideToNarrow(localAddress).c_str(), localPort,
                      WideToNarrow(remoteAddress).c_str(), remotePort);
}

int32_t KxUdpClientIO::BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  // A time-out that cannot be set fails the write with -1 before anything is sent.
  if (!SetSendTimeout(timeout)) return -1;
  return SocketSendTo(bytes, count, RemoteAddress(), RemotePort());
}

int32_t KxUdpClientIO::BaseRead(uint8_t *buffer, int32_t count, uint32_t timeout) {
  if (!SetReceiveTimeout(timeout)) return -1;
  return SocketRecvFrom(buffer, count, nullptr, nullptr);
}

}  // namespace morvane
