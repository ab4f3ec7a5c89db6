/*
 * Wraps a transport port opened without its own thread and adds one receive thread. Open
 * configures the port, and StartReceiving hands the loop a receiver. Close stops the loop by
 * setting a flag and by closing the port, then joins the thread.
 */
#include "netsetup/KxIOUdpBroadcastHandler.h"

#include <vector>

#include "platform/clock.h"

namespace morvane {

bool KxIOUdpBroadcastHandler::Open(const char *localAddress, uint16_t localPort,
                                   const char *remoteAddress, uint16_t remotePort,
                                   uint32_t sendTimeout, uint32_t receiveTimeout) {
  if (!port_.OpenNoThread(localAddress, localPort, remoteAddress, remotePort)) return false;
  port_.SetReuseAddress(1);
  port_.SetBroadcast(1);
  port_.SetSendTimeout(sendTimeout);
  port_.SetReceiveTimeout(receiveTimeout);
  return true;
}

bool KxIOUdpBroadcastHandler::Send(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  return port_.Write(bytes, count, timeout) == count;
}

void KxIOUdpBroadcastHandler::StartReceiving(int32_t bufferSize, Receiver receiver) {
  // Stored before the thread starts, so the loop never sees an empty receiver.
  receiver_ = std::move(receiver);
  thread_ = std::thread(&KxIOUdpBroadcastHandler::ReceiveLoop, this, bufferSize);
}

void KxIOUdpBroadcastHandler::Close() {
  stop_.store(true);
  port_.Close();
  // joinable is false when receiving never started or when an earlier Close already joined. So the
  // destructor's second Close does not join twice.
  if (thread_.joinable()) thread_.join();
}

void KxIOUdpBroadcastHandler::ReceiveLoop(int32_t bufferSize) {
  std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
  while (!stop_.load() && port_.IsOpened()) {
    uint32_t from = 0;
    const int32_t n = port_.SocketRecvFrom(buffer.data(), bufferSize, &from, nullptr);
    if (n <= 0) {
      // A receive time-out, or a failure that must not spin the thread.
      SleepMs(1);
      continue;
    }
    // A false from the receiver ends the thread, while the port stays open until Close.
    if (!receiver_(buffer.data(), n, from)) return;
  }
}

}  // namespace morvane
