/*
 * Gives tests blocking I/O on their end of a descriptor. ReadUpTo waits with WaitReadable before
 * each read, so a silent peer ends the read after timeoutMs. WriteAll loops until every byte is
 * out.
 */
#include "support/descriptor_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace morvane::testing_support {

bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int r;
  // Retries when a signal interrupts poll, so only data, hang-up or the timeout decide the result.
  do {
    r = ::poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

std::vector<uint8_t> ReadUpTo(int fd, size_t count, int timeoutMs) {
  std::vector<uint8_t> bytes(count);
  size_t got = 0;
  while (got < count && WaitReadable(fd, timeoutMs)) {
    const ssize_t n = ::read(fd, bytes.data() + got, count - got);
    // Zero means the peer closed and a negative value means an error; either way the bytes read so
    // far are returned.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool WriteAll(int fd, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    // A socket whose peer is gone fails the write instead of raising
    // SIGPIPE; anything else is written plainly.
    ssize_t n = ::send(fd, bytes, count, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace morvane::testing_support
