// Descriptor ownership and socket set-up shared by the transports.
#pragma once

#include <netinet/in.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mvsim {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

bool set_nonblocking(int fd);

// A non-blocking IPv4 socket bound to address:port (SOCK_DGRAM or
// SOCK_STREAM, the latter listening). `bound` receives the actual address.
// `configure`, when given, sets options on the socket before the bind.
UniqueFd bind_ipv4(int type, const std::string &address, uint16_t port, sockaddr_in &bound,
                   std::string *error, const std::function<void(int)> &configure = {});

// Writes as much of `pending` as `put` (a non-blocking write) takes and
// removes it. False on an error other than a full buffer.
bool drain(std::vector<uint8_t> &pending,
           const std::function<ssize_t(const uint8_t *, size_t)> &put);

std::string address_text(const sockaddr_in &address);

// A link's peer name for an IPv4 address, and back.
uint64_t peer_id(const sockaddr_in &address);
sockaddr_in peer_address(uint64_t peer);

}  // namespace mvsim
