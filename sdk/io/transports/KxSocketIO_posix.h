#pragma once
#include <atomic>
#include <cstdint>

#include "io/KxDescriptor_posix.h"
#include "io/transports/KxSocketIO.h"

namespace morvane {

// The socket of a port on a descriptor whose waits a close ends at once. The
// per-call time-outs are kept as socket options: they bound the receives
// that wait in the system and the poll() waits of the other socket calls.
class KxSocketIO_posix : public virtual KxSocketIO {
 public:
  bool Bind(const char *address, uint16_t port) override;
  bool SetLinger(int32_t enable, int32_t seconds) override;
  bool SetReuseAddress(int32_t enable) override;
  bool SetSendBufferSize(int32_t bytes) override;
  bool SetReceiveBufferSize(int32_t bytes) override;
  bool SetReceiveTimeout(uint32_t milliseconds) override;
  bool SetSendTimeout(uint32_t milliseconds) override;

  // The socket close: stops the receive thread (its wait ends at once) and
  // closes the socket.
  void BaseClose() override;

 protected:
  // A fresh IPv4 socket of type (SOCK_STREAM, SOCK_DGRAM) in place of any
  // earlier one; with blockingReceives its receives wait in the system (see
  // KxDescriptor_posix). False when the system refuses.
  bool CreateSocket(int type, bool blockingReceives);
  KxDescriptor_posix &Socket() { return socket_; }
  // When the stored receive or send time-out, started now, ends.
  uint64_t ReceiveDeadline() const { return DeadlineAfter(receiveTimeout_.load()); }
  uint64_t SendDeadline() const { return DeadlineAfter(sendTimeout_.load()); }
  // Sets one option on the socket; false when the socket is closed or the
  // system refuses.
  bool SetOption(int level, int name, const void *value, unsigned size);
  bool SetIntOption(int level, int name, int value) {
    return SetOption(level, name, &value, sizeof value);
  }
  // Parses a dotted IPv4 address into network order; null and "" give any.
  static bool ParseAddress(const char *text, uint32_t *address);

 private:
  static uint64_t DeadlineAfter(uint32_t milliseconds);
  bool SetTimeout(int name, uint32_t milliseconds, std::atomic<uint32_t> *stored);

  KxDescriptor_posix socket_;
  std::atomic<uint32_t> receiveTimeout_{0};
  std::atomic<uint32_t> sendTimeout_{0};
};

}  // namespace morvane
