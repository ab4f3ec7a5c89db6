/*
 * Shared base of the UDP and TCP links: the session comes from the factory with this link as its
 * output, and both port and description read the bound address.
 */
#include "links/socket_link_posix.h"

namespace mvsim {

SocketLink_posix::SocketLink_posix(const char *protocol, UniqueFd fd, const sockaddr_in &bound,
                                   const SessionFactory &make_session)
    : fd_(std::move(fd)), session_(make_session(*this)), protocol_(protocol), bound_(bound) {}

uint16_t SocketLink_posix::port() const { return ntohs(bound_.sin_port); }

std::string SocketLink_posix::description() const {
  return std::string(protocol_) + " " + address_text(bound_);
}

}  // namespace mvsim
