#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/transports/KxSocketIO_posix.h"
#include "io/transports/KxTcpClientIO.h"

namespace morvane {

class KxTcpClientIO_posix : public KxSocketIO_posix, public KxTcpClientIO {
 public:
  // How long a close waits for the peer to close its side after ours was
  // shut down, counted in whole seconds (so a little over 3 s at most).
  static constexpr uint32_t kLingerWait = 3000;

  bool Connect(const char *localAddress, const char *host, uint16_t port,
               uint32_t timeout) override;
  int32_t SocketSend(const uint8_t *bytes, int32_t count) override;
  int32_t SocketRecv(uint8_t *buffer, int32_t size) override;
  bool SetKeepAlive(int32_t enable) override;
  bool SetKeepAliveValues(int32_t enable, uint32_t idleMilliseconds, uint32_t intervalMilliseconds,
                          uint32_t probeCount) override;

  // Graceful close: shuts down the sending side and lets the receive thread
  // see the peer close, forcing the socket closed after the linger wait;
  // then the socket close.
  void BaseClose() override;

 private:
  // One system call takes what has arrived, up to this many bytes; the
  // receive thread's 1 KB reads are then served from memory. Receives have
  // one reader, the receive thread, so the buffer needs no lock.
  static constexpr size_t kReadAhead = 65536;

  bool ConnectSocket(const char *localAddress, const char *host, uint16_t port, uint32_t timeout);
  void CloseGracefully();
  int32_t FailRecv(int error);
  int32_t TakeAhead(uint8_t *buffer, int32_t size);

  std::unique_ptr<uint8_t[]> ahead_;
  size_t aheadBegin_ = 0;
  size_t aheadEnd_ = 0;
};

}  // namespace morvane
