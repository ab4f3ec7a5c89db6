// A pseudo-terminal that plays the printer's serial port; the host opens
// the slave side. Optionally paced like a real line.
#pragma once

#include "links/line_pacer.h"
#include "core/link.h"
#include "core/posix_io.h"
#include "update/session.h"

#include <deque>
#include <memory>

namespace mvsim {

class PtyLink_posix : public Link, private LinkOutput {
 public:
  static std::unique_ptr<PtyLink_posix> open(const PtyConfig &config, Device &device,
                                             const SessionFactory &make_session,
                                             std::string *error);

  const std::string &slave_path() const { return slave_path_; }

  void watch(std::vector<pollfd> &fds, Clock::time_point &deadline) override;
  void service(const pollfd *fds, size_t count, Clock::time_point now) override;
  std::string description() const override;

 private:
  struct RateChange {
    uint64_t after_bytes;  // sent bytes that still go at the old rate
    uint32_t baud;
  };

  PtyLink_posix(UniqueFd master, std::string slave_path, const PtyConfig &config, Device &device,
                const SessionFactory &make_session);

  void send(const uint8_t *data, size_t size, uint64_t peer) override;
  void change_line_rate(uint32_t baud) override;
  void cut_link() override;

  void read_master(Clock::time_point now);
  void deliver(Clock::time_point now);
  void transmit(Clock::time_point now);
  void write_out();
  void apply_line_rate(uint32_t baud, Clock::time_point now);
  void host_gone(Clock::time_point now);

  UniqueFd master_;
  const std::string slave_path_;
  Device &device_;
  const std::unique_ptr<Session> session_;
  const bool emulate_;
  LinePacer rx_;
  LinePacer tx_;
  Bytes in_;
  Bytes rx_ready_;
  Bytes out_;
  std::deque<RateChange> rate_changes_;
  uint64_t tx_pushed_ = 0;
  uint64_t tx_released_ = 0;
  Clock::time_point now_{};
  // Without an open slave the master reports a hang-up on every poll,
  // so it is left out of the poll set and looked at again later.
  bool host_absent_ = false;
  Clock::time_point recheck_at_{};
  bool cut_ = false;
  std::optional<Clock::time_point> close_at_;
};

}  // namespace mvsim
