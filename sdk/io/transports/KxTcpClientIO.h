#pragma once
#include <cstdint>

#include "io/transports/KxSocketIO.h"

namespace morvane {

// A TCP client port.
class KxTcpClientIO : public virtual KxSocketIO {
 public:
  static constexpr uint16_t kDefaultPort = 9100;
  static constexpr uint32_t kDefaultConnectTimeout = 5000;

  // Connect(null, name, 9100, 5000).
  bool Open(const char *name) override;
  // Connects to host (dotted, or resolved by name to its first IPv4
  // address) and port, from localAddress when given (null or "" for any),
  // and starts the receive thread. A connect not done within timeout ms
  // fails; 0 waits as long as the system's own connect does.
  virtual bool Connect(const char *localAddress, const char *host, uint16_t port,
                       uint32_t timeout) = 0;
  virtual bool ConnectWide(const MV_WCHAR *localAddress, const MV_WCHAR *host, uint16_t port,
                           uint32_t timeout);
  // Sends within the send time-out. Bytes sent (fewer when the time-out cut
  // the send), or -1 on failure.
  virtual int32_t SocketSend(const uint8_t *bytes, int32_t count) = 0;
  // Receives within the receive time-out. Bytes received; 0 when the time-out
  // passed, a close came or the peer closed its side (reading is then
  // disabled, the port stays open); -1 on failure (the port is then faulted).
  virtual int32_t SocketRecv(uint8_t *buffer, int32_t size) = 0;
  virtual bool SetKeepAlive(int32_t enable) = 0;
  // Keep-alive with the silence before the first probe and the interval
  // between probes; the probe count is accepted and not applied.
  virtual bool SetKeepAliveValues(int32_t enable, uint32_t idleMilliseconds,
                                  uint32_t intervalMilliseconds, uint32_t probeCount) = 0;

  // Sends and receives with a per-call time-out.
  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) override;
  int32_t BaseRead(uint8_t *buffer, int32_t count, uint32_t timeout) override;
};

}  // namespace morvane
