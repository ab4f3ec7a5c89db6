#pragma once
#include <string>
#include <vector>

namespace morvane {

// The host's own IPv4 addresses in dotted text: one per address of every
// interface that is up, loopback left out, in the order the system lists
// them. Empty when they cannot be read.
std::vector<std::string> HostIPv4Addresses();

}  // namespace morvane
