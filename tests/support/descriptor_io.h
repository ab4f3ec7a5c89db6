#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Blocking reads and writes on the test's own end of a socket or a
// pseudo-terminal.
namespace morvane::testing_support {

// True when fd has something to read (or hung up) within timeoutMs.
bool WaitReadable(int fd, int timeoutMs);
// Reads until count bytes came, the peer closed or timeoutMs passed without
// a byte. The bytes read.
std::vector<uint8_t> ReadUpTo(int fd, size_t count, int timeoutMs);
// False when the peer is gone before all was written.
bool WriteAll(int fd, const uint8_t *bytes, size_t count);

}  // namespace morvane::testing_support
