// What the UDP and TCP links share: a bound socket, its port and the
// session behind it.
#pragma once

#include "core/link.h"
#include "core/posix_io.h"
#include "update/session.h"

#include <memory>

namespace mvsim {

class SocketLink_posix : public Link, protected LinkOutput {
 public:
  // Binds `config` with `type` (SOCK_DGRAM or SOCK_STREAM) and makes the
  // link of class L around it; null with a message on failure.
  template <typename L>
  static std::unique_ptr<L> open(int type, const SocketConfig &config,
                                 const SessionFactory &make_session, std::string *error) {
    sockaddr_in bound{};
    UniqueFd fd = bind_ipv4(type, config.address, config.port, bound, error);
    if (!fd.valid()) return nullptr;
    return std::unique_ptr<L>(new L(std::move(fd), bound, make_session));
  }

  uint16_t port() const;
  std::string description() const override;

 protected:
  SocketLink_posix(const char *protocol, UniqueFd fd, const sockaddr_in &bound,
                   const SessionFactory &make_session);

  void change_line_rate(uint32_t) override {}

  UniqueFd fd_;
  const std::unique_ptr<Session> session_;

 private:
  const char *const protocol_;
  const sockaddr_in bound_;
};

}  // namespace mvsim
