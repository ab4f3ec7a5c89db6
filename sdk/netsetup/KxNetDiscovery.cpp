#include "netsetup/KxNetDiscovery.h"

#include <memory>
#include <vector>

#include "netsetup/KxConfigPackets.h"
#include "netsetup/KxIOUdpBroadcastHandler.h"
#include "platform/clock.h"
#include "platform/host_addresses.h"

namespace morvane {

namespace {

// Short, so that the receive threads see their stop flag soon.
constexpr uint32_t kReceiveTimeoutMs = 50;
// Every reply fits: the largest is 302 bytes.
constexpr int32_t kReceiveBuffer = 4096;
// 50 sleeps of 5 ms between query cycles: about four cycles a second.
constexpr int kPauseSlices = 50;
constexpr uint32_t kPauseSliceMs = 5;

// The caller's flag, set by another thread.
bool Cancelled(const int *cancel) {
  return cancel != nullptr && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0;
}

// One local address and its handler for each protocol.
struct Interface {
  struct Protocol {
    KxIOUdpBroadcastHandler handler;
    bool opened = false;
  };
  std::string address;
  Protocol protocols[2];
};

}  // namespace

void DiscoverNetPrinters(uint32_t timeoutMs, const int *cancel,
                         const KxDiscoveryCallback &callback) {
  std::vector<std::string> addresses = HostIPv4Addresses();
  if (addresses.empty()) addresses.push_back("0.0.0.0");

  // A limited broadcast from a socket bound to an interface's address
  // leaves by that interface: the system picks the device that owns the
  // source address, so each interface is searched by its own sockets.
  const uint16_t ports[2] = {kConfigPort, kFirmwareDiscoveryPort};
  const std::vector<uint8_t> queries[2] = {ConfigDiscoveryQuery(), FirmwareDiscoveryQuery()};
  std::vector<std::unique_ptr<Interface>> interfaces;
  bool anyOpened = false;
  for (const std::string &address : addresses) {
    auto interface = std::make_unique<Interface>();
    interface->address = address;
    for (size_t p = 0; p < 2; ++p) {
      Interface::Protocol &protocol = interface->protocols[p];
      protocol.opened = protocol.handler.Open(address.c_str(), 0, "255.255.255.255", ports[p],
                                              timeoutMs, kReceiveTimeoutMs);
      anyOpened = anyOpened || protocol.opened;
    }
    interfaces.push_back(std::move(interface));
  }
  if (!anyOpened) return;

  for (const auto &interface : interfaces) {
    const std::string &local = interface->address;
    for (Interface::Protocol &protocol : interface->protocols) {
      if (!protocol.opened) continue;
      protocol.handler.StartReceiving(
          kReceiveBuffer, [&callback, &local](const uint8_t *bytes, int32_t count, uint32_t from) {
            KxDiscoveredPrinter printer;
            if (ParseDiscoveryReply(bytes, static_cast<size_t>(count), from, &printer))
              callback(local, printer);
            return true;
          });
    }
  }

  const uint64_t deadline = WholeSecondsDeadline(timeoutMs);
  while (!Cancelled(cancel) && NowMs() < deadline) {
    for (const auto &interface : interfaces) {
      for (size_t p = 0; p < 2 && !Cancelled(cancel); ++p) {
        Interface::Protocol &protocol = interface->protocols[p];
        if (protocol.opened)
          protocol.handler.Send(queries[p].data(), static_cast<int32_t>(queries[p].size()),
                                timeoutMs);
      }
    }
    for (int i = 0; i < kPauseSlices && !Cancelled(cancel); ++i) SleepMs(kPauseSliceMs);
  }

  for (const auto &interface : interfaces)
    for (Interface::Protocol &protocol : interface->protocols) protocol.handler.Close();
}

}  // namespace morvane
