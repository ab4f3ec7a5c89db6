// What every link shares: requests cut from the received bytes go to the
// device, its replies pass the fault injector and the link limits on their
// way back.
#pragma once

#include "update/device.h"
#include "core/fault_injector.h"

#include <functional>
#include <map>
#include <memory>

namespace mvsim {

// The transport side of a session.
class LinkOutput {
 public:
  virtual void send(const uint8_t *data, size_t size, uint64_t peer) = 0;
  // Called after the reply to the rate change was handed to send().
  virtual void change_line_rate(uint32_t baud) = 0;
  virtual void cut_link() = 0;

 protected:
  ~LinkOutput() = default;
};

class Session : private PacketParser::Handler {
 public:
  Session(Device &device, const FaultConfig &faults, LinkOutput &output);
  virtual ~Session() = default;
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Bytes that arrived from `peer`.
  void receive(const uint8_t *data, size_t size, uint64_t peer, Clock::time_point now);
  // Sends delayed replies that are due.
  virtual void run_timers(Clock::time_point now);
  virtual std::optional<Clock::time_point> next_timer() const;
  // A new datagram: a half packet of the last one is dropped.
  void restart_stream();
  // A new client: replies still waiting for the old one are dropped too.
  virtual void restart();
  // The host closed its end of a line that stays; whoever opens it next is
  // a new host. The update protocol needs no notice of it.
  virtual void host_left() {}

  bool cut() const { return cut_; }

 protected:
  // What the received bytes (within the cut limit) are: update packets.
  virtual void consume(const uint8_t *data, size_t size) { feed_update(data, size); }
  void feed_update(const uint8_t *data, size_t size) { parser_.feed(data, size); }
  // A muted device sends nothing at all.
  virtual bool muted() const { return false; }

  void emit(const Bytes &bytes, uint64_t peer, bool reply);
  void cut_now();

  uint64_t peer_ = 0;
  Clock::time_point now_{};

 private:
  void on_packet(const Packet &packet) override;
  void on_stray_byte(uint8_t byte) override;
  void on_bad_packet() override;

  Device &device_;
  const FaultConfig faults_;
  LinkOutput &output_;
  PacketParser parser_;
  FaultInjector injector_;
  std::multimap<Clock::time_point, Outgoing> delayed_;
  std::vector<Outgoing> planned_;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
  bool cut_ = false;
};

// Makes a link's session, which answers through `output`.
using SessionFactory = std::function<std::unique_ptr<Session>(LinkOutput &output)>;

}  // namespace mvsim
