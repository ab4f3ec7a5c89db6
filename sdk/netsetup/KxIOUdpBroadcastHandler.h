#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "io/transports/KxUdpClientIO_posix.h"

namespace morvane {

// One broadcast socket with its own receive thread: a UDP port opened
// without the transport's thread, from which the owner sends requests while
// the thread hands every datagram that arrives to a receiver.
class KxIOUdpBroadcastHandler {
 public:
  // Given each datagram and its sender (IPv4, network order); false ends
  // the receiving.
  using Receiver = std::function<bool(const uint8_t *bytes, int32_t count, uint32_t fromAddress)>;

  KxIOUdpBroadcastHandler() = default;
  ~KxIOUdpBroadcastHandler() { Close(); }
  KxIOUdpBroadcastHandler(const KxIOUdpBroadcastHandler &) = delete;
  KxIOUdpBroadcastHandler &operator=(const KxIOUdpBroadcastHandler &) = delete;

  // Opens from localAddress:localPort (null or "" and 0 for any) to
  // remoteAddress:remotePort with address reuse and broadcasts allowed and
  // the two per-call time-outs (ms). False when the socket cannot be made
  // or bound.
  bool Open(const char *localAddress, uint16_t localPort, const char *remoteAddress,
            uint16_t remotePort, uint32_t sendTimeout, uint32_t receiveTimeout);
  bool IsOpened() const { return port_.IsOpened(); }
  // One datagram to the remote end; true when all of it went out.
  bool Send(const uint8_t *bytes, int32_t count, uint32_t timeout);
  // Starts the receive thread: datagrams of at most bufferSize bytes (larger
  // ones are dropped) go to receiver until it returns false or the handler
  // closes. Once per open.
  void StartReceiving(int32_t bufferSize, Receiver receiver);
  // Stops the receive thread's loop, closes the port, which ends the
  // receive in progress at once, and waits for the thread to end. Not from
  // the receiver.
  void Close();

 private:
  void ReceiveLoop(int32_t bufferSize);

  KxUdpClientIO_posix port_;
  std::atomic<bool> stop_{false};
  Receiver receiver_;
  std::thread thread_;
};

}  // namespace morvane
