// Update protocol over UDP: one request per datagram, replies to the sender.
#pragma once

#include "links/socket_link_posix.h"

namespace mvsim {

class UdpLink_posix : public SocketLink_posix {
 public:
  static std::unique_ptr<UdpLink_posix> open(const SocketConfig &config,
                                             const SessionFactory &make_session,
                                             std::string *error) {
    return SocketLink_posix::open<UdpLink_posix>(SOCK_DGRAM, config, make_session, error);
  }

  void watch(std::vector<pollfd> &fds, Clock::time_point &deadline) override;
  void service(const pollfd *fds, size_t count, Clock::time_point now) override;

 private:
  friend class SocketLink_posix;
  UdpLink_posix(UniqueFd fd, const sockaddr_in &bound, const SessionFactory &make_session);

  void send(const uint8_t *data, size_t size, uint64_t peer) override;
  // A cut link stays silent: the device is gone.
  void cut_link() override {}

  Bytes buffer_;
};

}  // namespace mvsim
