#pragma once
#include <atomic>
#include <cstdint>

#include "io/transports/KxSocketIO_posix.h"
#include "io/transports/KxUdpClientIO.h"

namespace morvane {

class KxUdpClientIO_posix : public KxSocketIO_posix, public KxUdpClientIO {
 public:
  using KxUdpClientIO::Open;
  bool Open(const char *localAddress, uint16_t localPort, const char *remoteAddress,
            uint16_t remotePort) override;
  bool OpenNoThread(const char *localAddress, uint16_t localPort, const char *remoteAddress,
                    uint16_t remotePort) override;
  int32_t SocketSendTo(const uint8_t *bytes, int32_t count, uint32_t address,
                       uint16_t port) override;
  int32_t SocketRecvFrom(uint8_t *buffer, int32_t size, uint32_t *fromAddress,
                         uint16_t *fromPort) override;
  bool SetBroadcast(int32_t enable) override;

 protected:
  uint32_t RemoteAddress() const override { return remoteAddress_.load(); }
  uint16_t RemotePort() const override { return remotePort_.load(); }
  // A datagram read on a waiting caller's thread, in place of the receive
  // thread's.
  bool HasReadInPlace() const override { return true; }
  int32_t BaseReadInPlace(uint8_t *buffer, int32_t count, uint64_t deadlineMs) override;
  void InterruptReadInPlace() override { Socket().Interrupt(); }

 private:
  // Steps shared by both opens: the socket, the bind, the remote end.
  bool OpenSocket(const char *localAddress, uint16_t localPort, const char *remoteAddress,
                  uint16_t remotePort);
  int32_t FailRecvFrom(int error);
  // SocketRecvFrom until deadlineMs; see there. inPlace: the wait happens
  // in poll() from the start, where an interrupt ends it too.
  int32_t Receive(uint8_t *buffer, int32_t size, uint32_t *fromAddress, uint16_t *fromPort,
                  uint64_t deadlineMs, bool inPlace);

  std::atomic<uint32_t> remoteAddress_{0};  // network order
  std::atomic<uint16_t> remotePort_{0};
};

}  // namespace morvane
