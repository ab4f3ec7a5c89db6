// A simulated chip's serial port: a pseudo-terminal whose host side is
// opened by the programming tool. The line rates matter: bytes sent at a
// rate other than the receiver's arrive as 0xFF, as framing noise would.
#pragma once

#include "isp/isp_chip.h"
#include "core/link.h"
#include "core/posix_io.h"

#include <map>
#include <memory>

namespace mvsim {

class IspLink_posix : public Link, private ChipPort {
 public:
  static std::unique_ptr<IspLink_posix> open(IspChip &chip, std::string *error);

  const std::string &slave_path() const { return slave_path_; }

  void watch(std::vector<pollfd> &fds, Clock::time_point &deadline) override;
  void service(const pollfd *fds, size_t count, Clock::time_point now) override;
  std::string description() const override;

 private:
  IspLink_posix(UniqueFd master, std::string slave_path, IspChip &chip);

  void send(const Bytes &bytes, bool split) override;
  LineSettings host_line() const override;

  void read_master(Clock::time_point now);
  void write_out();
  // Bytes that cross the line at a rate the host does not listen at.
  bool host_mismatched() const;

  UniqueFd master_;
  const std::string slave_path_;
  IspChip &chip_;
  Bytes in_;
  Bytes out_;
  std::multimap<Clock::time_point, Bytes> later_;  // the second halves of split answers
  Clock::time_point now_{};
  // Without an open slave the master reports a hang-up on every poll, so
  // it is left out of the poll set and looked at again later.
  bool host_absent_ = false;
  Clock::time_point recheck_at_{};
};

}  // namespace mvsim
