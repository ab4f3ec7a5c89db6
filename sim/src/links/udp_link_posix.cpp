#include "links/udp_link_posix.h"

#include <sys/socket.h>

namespace mvsim {

namespace {

// Room for the largest packet (12 + 65535) and a little more, so that an
// oversized datagram shows up as truncated rather than as a valid one.
constexpr size_t kDatagramBuffer = 65536 + 64;
// Datagrams taken per wake-up before other links get their turn.
constexpr int kBurst = 64;
// Windows of large packets arrive back to back.
constexpr int kReceiveBuffer = 4 << 20;

}  // namespace

UdpLink_posix::UdpLink_posix(UniqueFd fd, const sockaddr_in &bound,
                             const SessionFactory &make_session)
    : SocketLink_posix("udp", std::move(fd), bound, make_session), buffer_(kDatagramBuffer) {
  setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
}

void UdpLink_posix::watch(std::vector<pollfd> &fds, Clock::time_point &deadline) {
  fds.push_back(pollfd{fd_.get(), POLLIN, 0});
  lower_deadline(deadline, session_->next_timer());
}

void UdpLink_posix::service(const pollfd *fds, size_t count, Clock::time_point now) {
  session_->run_timers(now);
  if (count == 0 || !(fds[0].revents & POLLIN)) return;
  for (int i = 0; i < kBurst; ++i) {
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = recvfrom(fd_.get(), buffer_.data(), buffer_.size(), MSG_TRUNC,
                               reinterpret_cast<sockaddr *>(&from), &from_len);
    if (n < 0) return;
    session_->restart_stream();
    session_->receive(buffer_.data(), std::min(static_cast<size_t>(n), buffer_.size()),
                      peer_id(from), now);
  }
}

void UdpLink_posix::send(const uint8_t *data, size_t size, uint64_t peer) {
  const sockaddr_in to = peer_address(peer);
  // A full socket buffer loses the datagram, as a network would.
  sendto(fd_.get(), data, size, MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

}  // namespace mvsim
