/*
 * Adds each address the platform lists for the host to the name list.
 */
#include "io/enumeration/KxHostIPEnumerator.h"

#include "platform/host_addresses.h"

namespace morvane {

void KxHostIPEnumerator::Collect(KxNameList &list) {
  for (const std::string &address : HostIPv4Addresses()) list.Add(address);
}

}  // namespace morvane
