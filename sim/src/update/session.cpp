/*
 * Runs one link's update session. Received bytes, capped by the receive cut limit, pass through
 * consume into the packet parser, whose callbacks hand each request to the device. Each reply is
 * encoded and planned by the fault injector into zero or more outgoing items, which are sent at
 * once or held in a due-time queue that run_timers drains. All sending goes through emit, which
 * applies the mute and the send cut limit. Reaching either cut limit marks the session cut, drops
 * the queue and cuts the link; after that every entry point does nothing.
 */
#include "update/session.h"

#include <algorithm>

namespace mvsim {

namespace {

// The byte that, seen outside a packet, is echoed back when the device answers boot probes.
constexpr uint8_t kBootProbe = 'a';

}  // namespace

Session::Session(Device &device, const FaultConfig &faults, LinkOutput &output)
    : device_(device), faults_(faults), output_(output), parser_(*this), injector_(faults) {}

void Session::receive(const uint8_t *data, size_t size, uint64_t peer, Clock::time_point now) {
  if (cut_) return;
  // The limit counts across calls, and received_ stays below it until the session is cut, so the
  // subtraction cannot wrap; e.g. limit 100, received_ 90, size 30 consumes only 10 bytes.
  if (faults_.cut_after_received != 0)
    size = static_cast<size_t>(std::min<uint64_t>(size, faults_.cut_after_received - received_));
  received_ += size;
  device_.count([size](Counters &c) { c.bytes_received += size; });
  peer_ = peer;
  now_ = now;
  consume(data, size);
  // Checked after consume, so replies to requests within the limit go out before the link is cut.
  if (faults_.cut_after_received != 0 && received_ >= faults_.cut_after_received) cut_now();
}

void Session::on_packet(const Packet &packet) {
  if (cut_) return;
  const Reaction reaction = device_.handle(packet);
  if (reaction.reply) {
    // planned_ is scratch reused for each reply; plan() fills it afresh.
    planned_.clear();
    const FaultOutcome outcome =
        injector_.plan(Outgoing{encode_packet(reaction.packet), now_, peer_}, planned_);
    device_.count([&outcome](Counters &c) { outcome.count(c); });
    // Items due no later than now go out at once; later ones wait keyed by due time, equal times
    // keeping their insertion order.
    for (Outgoing &item : planned_) {
      if (item.due > now_)
        delayed_.emplace(item.due, std::move(item));
      else
        emit(item.bytes, item.peer, true);
    }
  }
  // The rate changes only after the reply was handed to emit, and not at all if that emit cut the
  // link.
  if (reaction.new_line_rate != 0 && !cut_) output_.change_line_rate(reaction.new_line_rate);
}

void Session::on_stray_byte(uint8_t byte) {
  if (cut_ || byte != kBootProbe || !device_.boot_answer()) return;
  device_.count([](Counters &c) { ++c.boot_answers; });
  emit(Bytes{kBootProbe}, peer_, false);
}

void Session::on_bad_packet() {
  device_.count([](Counters &c) { ++c.bad_packets; });
}

void Session::run_timers(Clock::time_point now) {
  now_ = now;
  // Sends every due item in due order, stopping as soon as an emit cuts the session.
  while (!cut_ && !delayed_.empty() && delayed_.begin()->first <= now) {
    const Outgoing item = std::move(delayed_.begin()->second);
    delayed_.erase(delayed_.begin());
    emit(item.bytes, item.peer, true);
  }
}

std::optional<Clock::time_point> Session::next_timer() const {
  if (cut_ || delayed_.empty()) return std::nullopt;
  return delayed_.begin()->first;
}

void Session::restart_stream() { parser_.reset(); }

// Unlike restart_stream, also drops queued replies and whatever the injector still holds.
void Session::restart() {
  parser_.reset();
  delayed_.clear();
  injector_.forget_held();
}

void Session::emit(const Bytes &bytes, uint64_t peer, bool reply) {
  if (cut_ || muted()) return;
  size_t n = bytes.size();
  // Same capping as receive: limit 10, sent_ 4 and a 12-byte reply send 6 bytes, count no reply
  // because it was not whole, then cut.
  if (faults_.cut_after_sent != 0)
    n = static_cast<size_t>(std::min<uint64_t>(n, faults_.cut_after_sent - sent_));
  sent_ += n;
  const bool whole_reply = reply && n == bytes.size();
  device_.count([n, whole_reply](Counters &c) {
    c.bytes_sent += n;
    c.replies_sent += whole_reply;
  });
  output_.send(bytes.data(), n, peer);
  if (faults_.cut_after_sent != 0 && sent_ >= faults_.cut_after_sent) cut_now();
}

void Session::cut_now() {
  cut_ = true;
  delayed_.clear();
  device_.count([](Counters &c) { ++c.links_cut; });
  output_.cut_link();
}

}  // namespace mvsim
