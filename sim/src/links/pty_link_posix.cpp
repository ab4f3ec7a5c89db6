#include "links/pty_link_posix.h"

#include "links/line_rate_posix.h"
#include "links/raw_pty_posix.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace mvsim {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Received bytes not yet through the emulated line; beyond this the master
// is not read, so the host's writes block as on a real port.
constexpr size_t kReceiveBacklog = 4096;
// How often a closed slave side is looked at for a new host.
constexpr auto kHostRecheck = std::chrono::milliseconds(10);
// A hang-up flushes what the host has not read yet, so a cut link waits
// this long after its last byte before closing: the truncated reply arrives.
constexpr auto kCutLinger = std::chrono::milliseconds(100);

}  // namespace

std::unique_ptr<PtyLink_posix> PtyLink_posix::open(const PtyConfig &config, Device &device,
                                                   const SessionFactory &make_session,
                                                   std::string *error) {
  std::string path;
  UniqueFd master = open_raw_pty(path, error);
  if (!master.valid()) return nullptr;
  set_line_rate(master.get(), config.baud);  // emulation does not depend on it
  return std::unique_ptr<PtyLink_posix>(
      new PtyLink_posix(std::move(master), path, config, device, make_session));
}

PtyLink_posix::PtyLink_posix(UniqueFd master, std::string slave_path, const PtyConfig &config,
                             Device &device, const SessionFactory &make_session)
    : master_(std::move(master)),
      slave_path_(std::move(slave_path)),
      device_(device),
      session_(make_session(*this)),
      emulate_(config.emulate_line_rate),
      rx_(emulate_ ? config.baud : 0),
      tx_(emulate_ ? config.baud : 0),
      in_(kReadChunk) {
  device_.set_line_rate(config.baud);
}

std::string PtyLink_posix::description() const { return "pty " + slave_path_; }

void PtyLink_posix::watch(std::vector<pollfd> &fds, Clock::time_point &deadline) {
  if (!master_.valid()) return;
  lower_deadline(deadline, rx_.next_release());
  lower_deadline(deadline, tx_.next_release());
  lower_deadline(deadline, session_->next_timer());
  if (close_at_) lower_deadline(deadline, close_at_);
  if (host_absent_) {
    lower_deadline(deadline, recheck_at_);
    return;
  }
  short events = out_.empty() ? 0 : POLLOUT;
  if (!cut_ && rx_.queued() < kReceiveBacklog) events |= POLLIN;
  fds.push_back(pollfd{master_.get(), events, 0});
}

void PtyLink_posix::service(const pollfd *fds, size_t count, Clock::time_point now) {
  if (!master_.valid()) return;
  now_ = now;
  if (host_absent_ && now >= recheck_at_) host_absent_ = false;
  if (count == 1) {
    if (fds[0].revents & POLLIN)
      read_master(now);
    else if (fds[0].revents & (POLLHUP | POLLERR))
      host_gone(now);
  }
  deliver(now);
  session_->run_timers(now);
  transmit(now);
  write_out();
  if (cut_ && !close_at_ && tx_.queued() == 0 && out_.empty()) close_at_ = now + kCutLinger;
  if (close_at_ && now >= *close_at_) master_.reset();  // the host sees a hang-up
}

void PtyLink_posix::read_master(Clock::time_point now) {
  const size_t room = kReceiveBacklog - std::min(kReceiveBacklog, rx_.queued());
  const ssize_t n = ::read(master_.get(), in_.data(), std::max<size_t>(room, 1));
  if (n > 0)
    rx_.push(in_.data(), static_cast<size_t>(n), now);
  else if (n == 0 || (errno != EAGAIN && errno != EINTR))
    host_gone(now);  // EIO: the last slave descriptor was closed
}

void PtyLink_posix::host_gone(Clock::time_point now) {
  if (!host_absent_) session_->host_left();
  host_absent_ = true;
  recheck_at_ = now + kHostRecheck;
}

void PtyLink_posix::deliver(Clock::time_point now) {
  rx_ready_.clear();
  rx_.release(now, rx_ready_);
  if (!rx_ready_.empty()) session_->receive(rx_ready_.data(), rx_ready_.size(), 0, now);
}

void PtyLink_posix::transmit(Clock::time_point now) {
  for (;;) {
    const size_t limit =
        rate_changes_.empty() ? SIZE_MAX : rate_changes_.front().after_bytes - tx_released_;
    tx_released_ += tx_.release(now, out_, limit);
    if (rate_changes_.empty() || tx_released_ < rate_changes_.front().after_bytes) return;
    write_out();  // the reply leaves at the old rate
    apply_line_rate(rate_changes_.front().baud, now);
    rate_changes_.pop_front();
  }
}

void PtyLink_posix::write_out() {
  const int fd = master_.get();
  if (!drain(out_, [fd](const uint8_t *data, size_t size) { return ::write(fd, data, size); }))
    out_.clear();  // nobody can receive them any more
}

void PtyLink_posix::apply_line_rate(uint32_t baud, Clock::time_point now) {
  if (emulate_) {
    rx_.set_baud(baud, now);
    tx_.set_baud(baud, now);
  }
  set_line_rate(master_.get(), baud);  // a pseudo-terminal may refuse; the emulation does not care
  device_.set_line_rate(baud);
}

void PtyLink_posix::send(const uint8_t *data, size_t size, uint64_t) {
  tx_.push(data, size, now_);
  tx_pushed_ += size;
}

void PtyLink_posix::change_line_rate(uint32_t baud) {
  rate_changes_.push_back(RateChange{tx_pushed_, baud});
}

void PtyLink_posix::cut_link() { cut_ = true; }

}  // namespace mvsim
