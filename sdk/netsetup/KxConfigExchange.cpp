/*
 * Sends one configuration request over a broadcast handler and waits for the printer's matching
 * reply. The receive thread tests each datagram with IsReplyTo and sets a shared flag on a match.
 * The sending loop polls that flag between resends. The handler is closed, which joins the thread,
 * before the flag is read for the result.
 */
#include "netsetup/KxConfigExchange.h"

#include <atomic>

#include "netsetup/KxIOUdpBroadcastHandler.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

// Every reply fits: the largest is 148 bytes.
constexpr int32_t kReceiveBuffer = 256;

}  // namespace

bool ExchangeConfigRequest(const char *localAddress, uint16_t localPort, const char *remoteAddress,
                           uint16_t remotePort, const KxConfigRequest &request,
                           uint32_t resendIntervalMs, uint32_t timeoutMs) {
  // Declared before the handler, so the handler is destroyed first and has joined the receive
  // thread before the flag that thread writes goes away.
  std::atomic<bool> done{false};  // outlives the receive thread
  KxIOUdpBroadcastHandler handler;
  if (!handler.Open(localAddress, localPort, remoteAddress, remotePort, timeoutMs,
                    resendIntervalMs))
    return Refuse("cannot open a UDP socket on %s:%u",
                  localAddress != nullptr ? localAddress : "(NULL)", localPort);
  handler.StartReceiving(kReceiveBuffer, [&](const uint8_t *bytes, int32_t count, uint32_t) {
    // Unrelated datagrams keep the thread listening; a match ends it by returning false.
    if (!IsReplyTo(request, bytes, static_cast<size_t>(count))) return true;
    done.store(true);
    return false;
  });

  const int32_t size = static_cast<int32_t>(request.bytes.size());
  const uint64_t start = NowMs();
  // With an interval of 500 and a timeout of 2000, the request goes out about four times. A send
  // that fails ends the waiting at once.
  while (!done.load() && NowMs() - start < timeoutMs) {
    if (!handler.Send(request.bytes.data(), size, timeoutMs)) break;
    const uint64_t sent = NowMs();
    while (!done.load() && NowMs() - sent < resendIntervalMs) SleepMs(1);
  }
  handler.Close();
  return done.load() ||
         Refuse("no reply from the printer to %s:%u within %u ms",
                remoteAddress != nullptr ? remoteAddress : "(NULL)", remotePort, timeoutMs);
}

}  // namespace morvane
