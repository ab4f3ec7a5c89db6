/*
 * Moves data to and from the device in packets over port_ under one of two policies. When
 * Selective(), ResendMissing tracks each packet of a window and resends only those still
 * unanswered, on timers from the round-trip estimate. Otherwise WithRetry repeats a whole attempt
 * up to retryCount times, pausing after each failure. Exchange sends one packet, SendWindow and
 * ReceiveWindow send one window, and Read and Write feed successive windows through Transfer,
 * which reports progress and honours cancellation. packet_, pending_ and sendings_ are members
 * reused by each call, so overlapping calls on one object would share them.
 */
#include "proto/KxProtoEngines.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "platform/last_error.h"

namespace morvane {

namespace {

// An empty window has no packets, whatever their size.
uint32_t PacketsFor(uint32_t length, uint32_t step) {
  if (length == 0) return 0;
  // Rounds up in 64 bits, so a length near 2^32 plus the step cannot wrap: 1000 bytes at 256 a
  // packet gives 4.
  return static_cast<uint32_t>((static_cast<uint64_t>(length) + step - 1) / step);
}

}  // namespace

bool KxProtoEngines::SendPacket(uint8_t head, uint16_t command, uint32_t parameter,
                                const uint8_t *data, uint16_t length, uint32_t sendTimeout) {
  // Sized for the header plus data; BuildPacket returns the size actually used.
  packet_.resize(kPacketHeaderSize + length);
  const size_t size = BuildPacket(head, command, parameter, data, length, packet_.data());
  // True only when every byte of the packet was written.
  return port_.Write(packet_.data(), static_cast<int32_t>(size), sendTimeout) ==
         static_cast<int32_t>(size);
}

template <typename Attempt>
bool KxProtoEngines::WithRetry(const KxExchangeTiming &timing, Attempt attempt) {
  // Only once: a late reply to one attempt may satisfy the next.
  state_.ClearReceived();
  // A retryCount of 0 sends nothing and fails.
  for (uint32_t i = 0; i < timing.retryCount; ++i) {
    if (!CanWork()) return false;
    if (attempt()) return true;
    // Also pauses after the last failed attempt, before returning false.
    state_.Pause(port_, kRetryPauseMs);
  }
  return false;
}

bool KxProtoEngines::Exchange(uint8_t head, uint16_t command, uint32_t parameter,
                              const uint8_t *data, uint16_t length, const KxExchangeTiming &timing,
                              KxReceivedPacket *reply) {
  if (Selective()) {
    std::vector<KxReceivedPacket> replies;
    // A single packet is a window of one whose step is its own length, so ResendMissing resizes
    // replies to one entry.
    if (!ResendMissing(head, command, parameter, data, length, length, 1, timing, &replies))
      return false;
    *reply = std::move(replies.front());
    return true;
  }
  return WithRetry(timing, [&] {
    if (!SendPacket(head, command, parameter, data, length, timing.sendTimeout)) return false;
    // Holds the one parameter whose reply the wait must see.
    pending_.assign(1, parameter);
    std::vector<KxReceivedPacket> replies;
    if (!state_.AwaitReplies(port_, command, &pending_, NowMs(), timing.receiveTimeout, &replies))
      return false;
    *reply = std::move(replies.front());
    return true;
  });
}

bool KxProtoEngines::WindowAttempt(uint8_t head, uint16_t command, uint32_t base,
                                   const uint8_t *data, uint32_t length, uint32_t step,
                                   const KxExchangeTiming &timing,
                                   std::vector<KxReceivedPacket> *replies) {
  pending_.clear();
  // Parameters advance by the step: 1000 bytes at 256 give base, base + 256, base + 512 and base +
  // 768, the last packet carrying 232.
  for (uint32_t offset = 0; offset < length;) {
    if (!CanWork()) return false;
    const uint32_t n = std::min(length - offset, step);
    const uint8_t *chunk = data != nullptr ? data + offset : nullptr;
    // Without data, as for reads, each packet carries only its offset.
    const auto chunkLength = static_cast<uint16_t>(data != nullptr ? n : 0);
    if (!SendPacket(head, command, base + offset, chunk, chunkLength, timing.sendTimeout))
      return false;
    pending_.push_back(base + offset);
    offset += n;
  }
  // Cleared so that a failed earlier attempt leaves no stale replies.
  replies->clear();
  return state_.AwaitReplies(port_, command, &pending_, NowMs(), timing.receiveTimeout, replies);
}

bool KxProtoEngines::SendWindow(uint8_t head, uint16_t command, uint32_t base, const uint8_t *data,
                                uint32_t length, uint16_t packetSize,
                                const KxExchangeTiming &timing,
                                std::vector<KxReceivedPacket> *acks) {
  // Packets of no size would never cover the window.
  if (length != 0 && (packetSize == 0 || data == nullptr))
    return Refuse("%u data bytes but %s", length,
                  data == nullptr ? "the data is NULL" : "the packet size is 0");
  // The packet count is the window's length in packetSize steps, rounded up.
  if (Selective())
    return ResendMissing(head, command, base, data, length, packetSize,
                         PacketsFor(length, packetSize), timing, acks);
  return WithRetry(timing, [&] {
    return WindowAttempt(head, command, base, data, length, packetSize, timing, acks);
  });
}

bool KxProtoEngines::ReceiveWindow(uint8_t head, uint16_t command, uint32_t base, uint32_t length,
                                   const KxExchangeTiming &timing,
                                   std::vector<KxReceivedPacket> *replies) {
  // Each request asks for up to kReadRequestBytes at its offset.
  if (Selective())
    return ResendMissing(head, command, base, nullptr, length, kReadRequestBytes,
                         PacketsFor(length, kReadRequestBytes), timing, replies);
  return WithRetry(timing, [&] {
    return WindowAttempt(head, command, base, nullptr, length, kReadRequestBytes, timing, replies);
  });
}

bool KxProtoEngines::ResendMissing(uint8_t head, uint16_t command, uint32_t base,
                                   const uint8_t *data, uint32_t length, uint32_t step,
                                   uint32_t count, const KxExchangeTiming &timing,
                                   std::vector<KxReceivedPacket> *replies) {
  // As the whole-window policy does once per call: a late reply to an
  // earlier call may satisfy this one.
  state_.ClearReceived();
  // A retryCount of 0 fails, as it does under WithRetry.
  if (timing.retryCount == 0 || !CanWork()) return false;
  std::vector<Sending> &sendings = sendings_;
  // Fresh per call: no packet is answered or resent yet.
  sendings.assign(count, Sending{});
  replies->resize(count);
  auto send = [&](uint32_t i) {
    const uint32_t offset = i * step;
    const uint8_t *chunk = data != nullptr ? data + offset : nullptr;
    const auto chunkLength =
        static_cast<uint16_t>(data != nullptr ? std::min(length - offset, step) : 0);
    // A packet that could not be written counts as lost: its resend time
    // sends it again.
    SendPacket(head, command, base + offset, chunk, chunkLength, timing.sendTimeout);
    // Stamped even when the write failed, so the packet's resend time still comes round.
    sendings[i].at = NowMs();
  };
  const uint64_t start = NowMs();
  // If work must stop midway, the unsent packets are left; the loop below sees CanWork fail and
  // returns false.
  for (uint32_t i = 0; i < count && CanWork(); ++i) send(i);
  // A device that never answers fails no earlier than under the
  // whole-window policy: retryCount times a sending of the window, the
  // receive time-out and the pause.
  const uint64_t sendingMs = NowMs() - start;
  // With retryCount 3, a 20 ms sending and a 1000 ms receive time-out, the deadline is start plus
  // 3 times (1020 ms plus the pause).
  const uint64_t deadline =
      start + timing.retryCount * (sendingMs + timing.receiveTimeout + kRetryPauseMs);
  // Replies to packets answered already are duplicates and stay unclaimed.
  auto index = [&](uint32_t parameter) -> uint32_t {
    // A parameter below base wraps to a large offset and maps to count, which wanted rejects.
    const uint32_t offset = parameter - base;
    // With one packet only offset 0 matches, which also keeps a step of 0 (Exchange with no data)
    // out of the modulo.
    if (count == 1) return offset == 0 ? 0 : count;
    return offset % step == 0 ? offset / step : count;
  };
  // Made once: every wait takes it.
  const std::function<bool(uint32_t)> wanted = [&](uint32_t parameter) {
    const uint32_t i = index(parameter);
    return i < count && !sendings[i].answered;
  };
  KxRoundTripTimer &roundTrips = state_.RoundTrips();
  // As TCP restarts its timer on every acknowledgement (RFC 6298, 5.3): a
  // device still answering is slow, not losing, so no packet goes again
  // within a resend time of the last reply.
  uint64_t lastReply = 0;
  uint32_t missing = count;
  // Ends only when every packet has a reply; the deadline and CanWork give the other exits.
  while (missing != 0) {
    if (!CanWork()) return false;
    const uint64_t now = NowMs();
    if (now >= deadline) return false;
    uint64_t next = deadline;
    for (uint32_t i = 0; i < count; ++i) {
      Sending &s = sendings[i];
      if (s.answered) continue;
      // A packet is due a resend interval after the later of its last sending and the last reply
      // from the device.
      uint64_t due =
          std::max(s.at, lastReply) + roundTrips.ResendAfter(s.resends, timing.receiveTimeout);
      if (due <= now) {
        send(i);
        ++s.resends;
        // After a resend, its next due time counts from this sending.
        due = s.at + roundTrips.ResendAfter(s.resends, timing.receiveTimeout);
      }
      // The wait below lasts until the earliest due time, never past the deadline.
      next = std::min(next, due);
    }
    KxReceivedPacket reply;
    // With no reply by next, the loop comes round to resend what is due or to meet the deadline.
    if (!state_.AwaitReply(port_, command, wanted, next, &reply)) continue;
    const uint32_t i = index(reply.parameter);
    Sending &s = sendings[i];
    s.answered = true;
    lastReply = NowMs();
    // Only packets sent once give round-trip samples: a reply to a resent packet cannot show which
    // sending it answers (Karn's rule).
    if (s.resends == 0) roundTrips.Sample(static_cast<uint32_t>(lastReply - s.at));
    (*replies)[i] = std::move(reply);
    --missing;
  }
  return true;
}

uint64_t KxProtoEngines::Transfer(const char *tag, uint32_t total, const KxTransferControl &control,
                                  const std::function<uint64_t(uint64_t done)> &advance) {
  auto report = [&](const char *status) {
    if (control.progress != nullptr) control.progress(tag, status, control.context);
  };
  // Formatted only for a listener: a transfer has one report per window.
  auto reportPercent = [&](uint64_t bytes) {
    if (control.progress == nullptr) return;
    char percent[32];
    // 512 of 2048 bytes gives 25.00%.
    std::snprintf(percent, sizeof percent, "%.2f%%", static_cast<double>(bytes) * 100.0 / total);
    report(percent);
  };
  uint64_t done = 0;
  // Stops when work can no longer go on, when the total is reached, on cancellation, or when a
  // window moves nothing.
  while (CanWork()) {
    // The final report, 100% or more, is made only when the whole total moved.
    if (done >= total) {
      reportPercent(done);
      break;
    }
    // The caller may set the flag from another thread.
    if (control.cancel != nullptr && __atomic_load_n(control.cancel, __ATOMIC_RELAXED) != 0) {
      report("Canceled");
      break;
    }
    reportPercent(done);
    const uint64_t moved = advance(done);
    // A window that moved nothing means it failed; done stays short of total.
    if (moved == 0) break;
    done += moved;
    if (!CanWork()) break;
  }
  return done;
}

KxReceivedPacket KxProtoEngines::Read(uint8_t head, uint16_t command, uint32_t base, uint32_t total,
                                      uint32_t packetsPerWindow, const KxExchangeTiming &timing,
                                      const KxTransferControl &control) {
  // Carries the command and base; the data of every window is appended in order.
  KxReceivedPacket result{command, base, {}};
  if (total == 0) return result;
  const uint64_t window = static_cast<uint64_t>(packetsPerWindow) * kReadRequestBytes;
  std::vector<KxReceivedPacket> replies;
  Transfer("ReadData", total, control, [&](uint64_t done) -> uint64_t {
    // The last window takes what remains: a total of 3000 with a 2048-byte window reads 2048, then
    // 952.
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(window, total - done));
    if (!ReceiveWindow(head, command, static_cast<uint32_t>(base + done), n, timing, &replies))
      return 0;
    uint64_t moved = 0;
    for (const KxReceivedPacket &reply : replies) {
      result.data.insert(result.data.end(), reply.data.begin(), reply.data.end());
      // Counts the bytes that actually arrived, which may differ from the n requested.
      moved += reply.data.size();
    }
    return moved;
  });
  return result;
}

bool KxProtoEngines::Write(uint8_t head, uint16_t command, uint32_t base, const uint8_t *data,
                           uint32_t total, uint16_t packetSize, uint32_t packetsPerWindow,
                           const KxExchangeTiming &timing, const KxTransferControl &control) {
  if (total == 0) return true;
  if (data == nullptr) return false;
  // Computed in 64 bits, since packetSize times packetsPerWindow can exceed 32 bits.
  const uint64_t window = static_cast<uint64_t>(packetSize) * packetsPerWindow;
  std::vector<KxReceivedPacket> acks;
  const uint64_t sent = Transfer("WriteData", total, control, [&](uint64_t done) -> uint64_t {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(window, total - done));
    // A window of 0, from a packet size or count of 0, moves nothing and so fails the write.
    if (n == 0) return 0;
    return SendWindow(head, command, static_cast<uint32_t>(base + done), data + done, n, packetSize,
                      timing, &acks)
               ? n
               : 0;
  });
  // True only when every byte was acknowledged.
  return sent == total;
}

}  // namespace morvane
