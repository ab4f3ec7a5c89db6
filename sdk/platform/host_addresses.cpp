/*
 * Walks the system's interface address list once, turns the IPv4 address of each interface that is
 * up and not loopback into dotted text, and frees the list before returning.
 */
#include "platform/host_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace morvane {

std::vector<std::string> HostIPv4Addresses() {
  std::vector<std::string> addresses;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs *a = list; a != nullptr; a = a->ifa_next) {
    // An entry may carry no address; it is skipped before its family is read.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN];
    const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) addresses.push_back(text);
  }
  freeifaddrs(list);
  return addresses;
}

}  // namespace morvane
