/*
 * Wraps descriptor ownership and the shared socket steps for the transports: binding a
 * non-blocking IPv4 socket, flushing a pending byte buffer through a non-blocking writer, and
 * packing an IPv4 address and port into one 64-bit peer name and back.
 */
#include "core/posix_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mvsim {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

UniqueFd bind_ipv4(int type, const std::string &address, uint16_t port, sockaddr_in &bound,
                   std::string *error, const std::function<void(int)> &configure) {
  // Builds the message from errno as it stands at the failing step, then returns an invalid
  // descriptor.
  auto fail = [&](const std::string &what) {
    if (error)
      *error = what + " " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return UniqueFd();
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    errno = EINVAL;
    return fail("bad IPv4 address");
  }
  UniqueFd fd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fail("socket");
  const int one = 1;
  if (type == SOCK_STREAM) setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (configure) configure(fd.get());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
    return fail("cannot bind");
  if (type == SOCK_STREAM && ::listen(fd.get(), 4) != 0) return fail("cannot listen on");
  // With port 0 the kernel picks a port, and getsockname reports it in `bound`.
  socklen_t len = sizeof bound;
  if (getsockname(fd.get(), reinterpret_cast<sockaddr *>(&bound), &len) != 0)
    return fail("getsockname");
  return fd;
}

// Stops at a full buffer or a zero write and keeps the rest for later; with 10 bytes pending, a
// put taking 6 then failing with EAGAIN leaves 4 bytes and returns true.
bool drain(std::vector<uint8_t> &pending,
           const std::function<ssize_t(const uint8_t *, size_t)> &put) {
  size_t done = 0;
  bool ok = true;
  while (done < pending.size()) {
    const ssize_t n = put(pending.data() + done, pending.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else {
      ok = n == 0 || errno == EAGAIN;
      break;
    }
  }
  // The written prefix is removed even on a hard error, so bytes already sent are never sent
  // twice.
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
  return ok;
}

std::string address_text(const sockaddr_in &address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

uint64_t peer_id(const sockaddr_in &address) {
  return static_cast<uint64_t>(ntohl(address.sin_addr.s_addr)) << 16 | ntohs(address.sin_port);
}

sockaddr_in peer_address(uint64_t peer) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(static_cast<uint32_t>(peer >> 16));
  address.sin_port = htons(static_cast<uint16_t>(peer));
  return address;
}

}  // namespace mvsim
