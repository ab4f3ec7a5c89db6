/*
 * Provides the portable parts of the TCP client. Open connects by name with default values,
 * ConnectWide converts its wide arguments, and each read or write first sets the matching socket
 * time-out and then calls the platform's SocketRecv or SocketSend.
 */
#include "io/transports/KxTcpClientIO.h"

#include "platform/wide_text.h"

namespace morvane {

bool KxTcpClientIO::Open(const char *name) {
  // Open(name) is Connect(nullptr, name, 9100, 5000): any local address, port 9100, a 5000 ms
  // connect limit.
  return Connect(nullptr, name, kDefaultPort, kDefaultConnectTimeout);
}

bool KxTcpClientIO::ConnectWide(const MV_WCHAR *localAddress, const MV_WCHAR *host, uint16_t port,
                                uint32_t timeout) {
  return Connect(WideToNarrow(localAddress).c_str(), WideToNarrow(host).c_str(), port, timeout);
}

int32_t KxTcpClientIO::BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  // If the time-out cannot be set, nothing is sent and -1 is returned. An unchanged time-out costs
  // no system call.
  if (!SetSendTimeout(timeout)) return -1;
  return SocketSend(bytes, count);
}

int32_t KxTcpClientIO::BaseRead(uint8_t *buffer, int32_t count, uint32_t timeout) {
  if (!SetReceiveTimeout(timeout)) return -1;
  return SocketRecv(buffer, count);
}

}  // namespace morvane
