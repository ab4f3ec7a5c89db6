#pragma once
#include <cstdint>

#include "io/transports/KxSocketIO.h"

namespace morvane {

// A UDP port to one remote address and port; datagrams from any sender are
// received.
class KxUdpClientIO : public virtual KxSocketIO {
 public:
  static constexpr uint16_t kDefaultRemotePort = 5100;

  using KxIO::OpenWide;
  // Open(null, 0, name, 5100).
  bool Open(const char *name) override;
  // Binds to localAddress and localPort when either is given (null or ""
  // and 0 for any), keeps remoteAddress (dotted) and remotePort for writes,
  // allows address reuse and broadcasts, and starts the receive thread.
  virtual bool Open(const char *localAddress, uint16_t localPort, const char *remoteAddress,
                    uint16_t remotePort) = 0;
  virtual bool OpenWide(const MV_WCHAR *localAddress, uint16_t localPort,
                        const MV_WCHAR *remoteAddress, uint16_t remotePort);
  // As Open without the two options and without a receive thread: the
  // caller receives with SocketRecvFrom itself.
  virtual bool OpenNoThread(const char *localAddress, uint16_t localPort, const char *remoteAddress,
                            uint16_t remotePort) = 0;
  virtual bool OpenNoThreadWide(const MV_WCHAR *localAddress, uint16_t localPort,
                                const MV_WCHAR *remoteAddress, uint16_t remotePort);
  // One datagram to address (IPv4, network order) and port (host order)
  // within the send time-out. Bytes sent; 0 when the time-out passed; -1 on
  // failure.
  virtual int32_t SocketSendTo(const uint8_t *bytes, int32_t count, uint32_t address,
                               uint16_t port) = 0;
  // One datagram of at most size bytes within the receive time-out; a larger
  // one is discarded. Its length, 0 when the time-out passed or a close came,
  // -1 on failure (the port is then faulted). The sender's address and port
  // are stored in network order where the pointers are not null.
  virtual int32_t SocketRecvFrom(uint8_t *buffer, int32_t size, uint32_t *fromAddress,
                                 uint16_t *fromPort) = 0;
  virtual bool SetBroadcast(int32_t enable) = 0;

  // Sends to, and receives from, the port with a per-call time-out.
  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) override;
  int32_t BaseRead(uint8_t *buffer, int32_t count, uint32_t timeout) override;

 protected:
  // Where BaseWrite sends, as given to the open.
  virtual uint32_t RemoteAddress() const = 0;
  virtual uint16_t RemotePort() const = 0;
};

}  // namespace morvane
