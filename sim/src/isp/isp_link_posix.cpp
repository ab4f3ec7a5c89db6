/*
 * Connects a chip to a raw pseudo-terminal master inside a poll loop. watch() adds the master to
 * the poll set and lowers the deadline to the next delayed half-answer or host recheck. service()
 * reads host bytes into the chip, whose answers come back through send() into out_ or later_; it
 * then moves due halves into out_ and writes what it can. A hung-up host takes the master out of
 * the poll set until kHostRecheck has passed.
 */
#include "isp/isp_link_posix.h"

#include "links/raw_pty_posix.h"

#include <unistd.h>

#include <cerrno>

namespace mvsim {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr auto kHostRecheck = std::chrono::milliseconds(10);
constexpr auto kSplitPause = std::chrono::milliseconds(20);
// What a receiver makes of bytes sent at another rate.
constexpr uint8_t kNoise = 0xFF;

}  // namespace

std::unique_ptr<IspLink_posix> IspLink_posix::open(IspChip &chip, std::string *error) {
  std::string path;
  UniqueFd master = open_raw_pty(path, error);
  if (!master.valid()) return nullptr;
  return std::unique_ptr<IspLink_posix>(new IspLink_posix(std::move(master), path, chip));
}

IspLink_posix::IspLink_posix(UniqueFd master, std::string slave_path, IspChip &chip)
    : master_(std::move(master)),
      slave_path_(std::move(slave_path)),
      chip_(chip),
      in_(kReadChunk) {}

std::string IspLink_posix::description() const { return "pty " + slave_path_; }

void IspLink_posix::watch(std::vector<pollfd> &fds, Clock::time_point &deadline) {
  if (!later_.empty()) lower_deadline(deadline, later_.begin()->first);
  if (host_absent_) {
    lower_deadline(deadline, recheck_at_);
    return;
  }
  // POLLOUT is asked for only while bytes wait, since a writable master would wake the loop on
  // every poll.
  fds.push_back(pollfd{master_.get(), short(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0});
}

void IspLink_posix::service(const pollfd *fds, size_t count, Clock::time_point now) {
  now_ = now;
  // The master rejoins the poll set at the next watch().
  if (host_absent_ && now >= recheck_at_) host_absent_ = false;
  if (count == 1) {
    if (fds[0].revents & POLLIN) {
      read_master(now);
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      host_absent_ = true;
      recheck_at_ = now + kHostRecheck;
    }
  }
  // later_ is ordered by due time, so only its front needs checking.
  while (!later_.empty() && later_.begin()->first <= now) {
    out_.insert(out_.end(), later_.begin()->second.begin(), later_.begin()->second.end());
    later_.erase(later_.begin());
  }
  write_out();
}

void IspLink_posix::read_master(Clock::time_point now) {
  const ssize_t n = ::read(master_.get(), in_.data(), in_.size());
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      host_absent_ = true;  // EIO: the last slave descriptor was closed
      recheck_at_ = now + kHostRecheck;
    }
    return;
  }
  const size_t size = static_cast<size_t>(n);
  // A rate mismatch turns the whole chunk into noise and counts all of it as garbled.
  const size_t garbled = host_mismatched() ? size : 0;
  if (garbled != 0) std::fill(in_.begin(), in_.begin() + n, kNoise);
  chip_.receive(in_.data(), size, garbled, now, *this);
}

bool IspLink_posix::host_mismatched() const {
  const uint32_t rate = chip_.line_rate();
  return rate != 0 && host_line().baud != rate;
}

void IspLink_posix::send(const Bytes &bytes, bool split) {
  Bytes heard = bytes;
  if (host_mismatched()) std::fill(heard.begin(), heard.end(), kNoise);
  // Example: a 7-byte answer that is split goes out as 3 bytes now and 4 bytes 20 ms later; now_
  // is the time of the service() call that led to this send.
  const size_t first = split ? heard.size() / 2 : heard.size();
  out_.insert(out_.end(), heard.begin(), heard.begin() + long(first));
  if (first < heard.size())
    later_.emplace(now_ + kSplitPause, Bytes(heard.begin() + long(first), heard.end()));
}

LineSettings IspLink_posix::host_line() const {
  LineSettings line;
  read_line_settings(master_.get(), line);
  return line;
}

void IspLink_posix::write_out() {
  const int fd = master_.get();
  if (!drain(out_, [fd](const uint8_t *data, size_t size) { return ::write(fd, data, size); }))
    out_.clear();  // nobody can receive them any more
}

}  // namespace mvsim
