// The cause of a port that did not open, asked of the system directly: the
// SDK says only that it failed.
#include "PrintPort.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// strerror's words as the middle of a message.
std::string lowered(const char *text) {
  std::string words = text;
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

// A connect to the first address of host within timeout ms: the errno that
// ends it, ETIMEDOUT when it does not end, 0 when it connects.
int tryConnect(const addrinfo &address, unsigned int timeout) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) return errno;
  int error = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      const int ready = poll(&wait, 1, static_cast<int>(std::min(timeout, 60000u)));
      socklen_t length = sizeof error;
      if (ready <= 0) {
        error = ETIMEDOUT;
      } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
    }
  }
  close(fd);
  return error;
}

std::string tcpCause(const std::string &host, uint16_t port, unsigned int timeout) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return rc == EAI_NONAME || rc == EAI_FAIL ? "unknown host" : gai_strerror(rc);
  const int error = tryConnect(*found, timeout);
  freeaddrinfo(found);
  if (error == ETIMEDOUT) return "timed out after " + std::to_string(timeout) + " ms";
  return error == 0 ? std::string() : lowered(std::strerror(error));
}

std::string pathCause(const std::string &path, int flags) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return lowered(std::strerror(errno));
  close(fd);
  return std::string();
}

}  // namespace

std::string PrintPort::whyNotOpen(unsigned int timeout) const {
  switch (kind) {
    case Kind::Tcp: return tcpCause(name, tcpPort, timeout);
    case Kind::File: return pathCause(name, O_WRONLY | O_APPEND | O_CREAT);
    case Kind::Serial:
      return pathCause(name.find('/') == std::string::npos ? "/dev/" + name : name, O_RDWR);
    case Kind::Parallel: return pathCause(name, O_WRONLY);
    case Kind::Usb:
      // A device path can be tried; a VID:PID name is found by the SDK alone.
      return name.find('/') == std::string::npos ? std::string() : pathCause(name, O_RDWR);
    case Kind::None: break;
  }
  return std::string();
}
