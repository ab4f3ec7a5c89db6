#include "links/tcp_link_posix.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace mvsim {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Reads per wake-up before timers and other links get their turn.
constexpr int kBurst = 16;

}  // namespace

TcpLink_posix::TcpLink_posix(UniqueFd listener, const sockaddr_in &bound,
                             const SessionFactory &make_session)
    : SocketLink_posix("tcp", std::move(listener), bound, make_session), in_(kReadChunk) {}

void TcpLink_posix::watch(std::vector<pollfd> &fds, Clock::time_point &deadline) {
  if (client_.valid()) {
    const short events = static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT));
    fds.push_back(pollfd{client_.get(), events, 0});
    lower_deadline(deadline, session_->next_timer());
  } else {
    fds.push_back(pollfd{fd_.get(), POLLIN, 0});
  }
}

void TcpLink_posix::service(const pollfd *fds, size_t count, Clock::time_point now) {
  if (count == 1 && fds[0].fd == fd_.get()) {
    if (fds[0].revents & POLLIN) accept_client();
    return;
  }
  session_->run_timers(now);
  if (count == 1 && client_.valid() && fds[0].fd == client_.get()) {
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_client(now);
  }
  flush();
}

void TcpLink_posix::accept_client() {
  UniqueFd fd(accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!fd.valid() || cut_) return;  // a cut link hangs up on every caller
  const int one = 1;
  // Acknowledgements are small and a window waits for all of them.
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  client_ = std::move(fd);
  out_.clear();
  deaf_ = false;
  session_->restart();
}

void TcpLink_posix::read_client(Clock::time_point now) {
  for (int i = 0; i < kBurst && client_.valid(); ++i) {
    const ssize_t n = ::read(client_.get(), in_.data(), in_.size());
    if (n > 0) {
      session_->receive(in_.data(), static_cast<size_t>(n), 0, now);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    drop_client();
  }
}

void TcpLink_posix::send(const uint8_t *data, size_t size, uint64_t) {
  if (client_.valid() && !deaf_) out_.insert(out_.end(), data, data + size);
}

void TcpLink_posix::flush() {
  if (!client_.valid()) return;
  const int fd = client_.get();
  const bool alive = drain(out_, [fd](const uint8_t *data, size_t size) {
    return ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  });
  // A host that closed without reading what it was sent: what it sent
  // before is still read and printed, up to its end of the stream.
  if (!alive) {
    deaf_ = true;
    out_.clear();
  }
}

// What was sent before the cut still goes out; then the line goes dead.
void TcpLink_posix::cut_link() {
  cut_ = true;
  flush();
  drop_client();
}

void TcpLink_posix::drop_client() {
  client_.reset();
  out_.clear();
}

}  // namespace mvsim
