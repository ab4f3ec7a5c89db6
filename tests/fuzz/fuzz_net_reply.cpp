// libFuzzer target: a datagram from anyone on the network, as the discovery
// reply parser and the configuration reply check see it. The datagram is
// copied to a buffer of exactly its size, so that a read past it shows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "netsetup/KxConfigPackets.h"
#include "netsetup/KxDiscoveryPackets.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::unique_ptr<uint8_t[]> datagram(new uint8_t[size]);
  if (size > 0) std::memcpy(datagram.get(), data, size);

  KxDiscoveredPrinter printer;
  if (ParseDiscoveryReply(datagram.get(), size, 0x0A4D0A0A, &printer)) {
    // Texts the callback may print: terminated, the name within its field.
    if (printer.mac.size() != 17 || printer.name.empty() || printer.name.size() > 128 ||
        std::strlen(printer.name.c_str()) != printer.name.size())
      std::abort();
  }

  static KxConfigRequest requests[3];
  static const bool built =
      ConfirmConfigurationRequest("00-1A-2B-3C-4D-5E", &requests[0]) &&
      SetIPRequest("00-1A-2B-3C-4D-5E", 1, "10.0.0.9", "255.0.0.0", "10.0.0.1", &requests[1]) &&
      SetNameRequest("00-1A-2B-3C-4D-5E", "fuzz", &requests[2]);
  if (!built) std::abort();
  for (const KxConfigRequest &request : requests) {
    // Only a reply of exactly the expected size can match.
    if (IsReplyTo(request, datagram.get(), size) && size != 14 + request.replyDataLength)
      std::abort();
  }
  return 0;
}
