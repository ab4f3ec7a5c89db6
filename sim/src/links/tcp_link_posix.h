// A stream over TCP, one client at a time; further clients wait in the
// listen backlog.
#pragma once

#include "links/socket_link_posix.h"

namespace mvsim {

class TcpLink_posix : public SocketLink_posix {
 public:
  static std::unique_ptr<TcpLink_posix> open(const SocketConfig &config,
                                             const SessionFactory &make_session,
                                             std::string *error) {
    return SocketLink_posix::open<TcpLink_posix>(SOCK_STREAM, config, make_session, error);
  }

  void watch(std::vector<pollfd> &fds, Clock::time_point &deadline) override;
  void service(const pollfd *fds, size_t count, Clock::time_point now) override;

 private:
  friend class SocketLink_posix;
  TcpLink_posix(UniqueFd listener, const sockaddr_in &bound, const SessionFactory &make_session);

  void send(const uint8_t *data, size_t size, uint64_t peer) override;
  void cut_link() override;

  void accept_client();
  void read_client(Clock::time_point now);
  void flush();
  void drop_client();

  UniqueFd client_;
  Bytes in_;
  Bytes out_;
  bool cut_ = false;
  bool deaf_ = false;  // sending to the client failed; it is still read
};

}  // namespace mvsim
