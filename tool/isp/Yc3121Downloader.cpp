/*
 * Downloads to a YC3121 through its boot loader. run synchronises by writing bursts of the sync
 * byte for up to 30 s until a reply header arrives. Steps 2 and 3 then send request frames and
 * each expects the status byte 0. Step 4 sends the image in 1 KiB frames, and step 5 is only
 * awaited. readReply gathers bytes and lets yc3121::scanReply decide whether they hold the reply,
 * need more bytes or begin with bytes to drop.
 */
#include "Yc3121Downloader.h"

#include "IspSession.h"
#include "Yc3121Frame.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace isp {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint8_t kSyncByte = 0x99;
constexpr size_t kSyncBurst = 10;
constexpr milliseconds kSyncTime(30000);
constexpr uint32_t kSyncWriteTimeoutMs = 1000;
constexpr uint32_t kSyncFirstByteMs = 10;
constexpr uint32_t kSyncRestMs = 50;
// The whole synchronisation reply, header included, is never longer.
constexpr size_t kSyncReplyMax = 40;

constexpr uint32_t kStepTimeoutMs = 3000;
constexpr milliseconds kIdlePoll(10);
constexpr size_t kChunkBytes = 1024;
constexpr uint8_t kAccepted = 0;
// Steps 2 to 5 answer with one status byte.
constexpr size_t kStatusBytes = 1;

class Yc3121Session : private IspSession {
 public:
  Yc3121Session(MV_HANDLE handle, CancelFlag cancel, Messages say)
      : IspSession(handle, cancel, say) {}

  bool run(const uint8_t *image, size_t length);

 private:
  bool synchronise() const;
  // The reply's payload, or nothing within the step time-out.
  std::optional<std::vector<uint8_t>> readReply(uint8_t step) const;
  bool accepted(uint8_t step) const;
  bool exchange(uint8_t step, const std::vector<uint8_t> &payload) const;
  bool namedStep(uint8_t step, const std::vector<uint8_t> &payload) const;
};

bool Yc3121Session::synchronise() const {
  const std::vector<uint8_t> burst(kSyncBurst, kSyncByte);
  const Clock::time_point end = Clock::now() + kSyncTime;
  // Ends with false after 30 s or on cancel; a failed write ends it at once.
  while (Clock::now() < end && !cancelled(cancel_)) {
    if (!port_.write(burst, kSyncWriteTimeoutMs)) return false;
    // Nothing received yet: pause 10 ms, then send the next burst.
    if (!port_.byteWaiting()) {
      std::this_thread::sleep_for(kIdlePoll);
      continue;
    }
    // A missing byte or any other first byte leads to another burst.
    if (port_.readByte(kSyncFirstByteMs) != yc3121::kReplyStart) continue;
    const std::vector<uint8_t> head = port_.read(yc3121::kHeaderBytes - 1, kSyncRestMs);
    if (head.size() != yc3121::kHeaderBytes - 1) continue;
    // The reply's remaining length, low byte first; head starts after the start byte, so head[1]
    // and head[2] are header bytes 2 and 3.
    const size_t rest = size_t(head[1]) | size_t(head[2]) << 8;
    // An over-long reply ends synchronisation with false rather than another burst.
    if (rest + yc3121::kHeaderBytes > kSyncReplyMax) return false;
    // The rest of the reply is read and dropped without a check.
    port_.read(rest, kSyncRestMs);
    return true;
  }
  return false;
}

// Each round scans first. A Reply yields the status byte after the header, a Skip drops count
// bytes from the front, and any other kind gives in count the bytes still wanted.
std::optional<std::vector<uint8_t>> Yc3121Session::readReply(uint8_t step) const {
  const Clock::time_point end = Clock::now() + milliseconds(kStepTimeoutMs);
  std::vector<uint8_t> received;
  while (Clock::now() < end) {
    const yc3121::ReplyScan scan = yc3121::scanReply(received, step, kStatusBytes);
    if (scan.kind == yc3121::ReplyScan::Reply) {
      return std::vector<uint8_t>(received.begin() + yc3121::kHeaderBytes,
                                  received.begin() + yc3121::kHeaderBytes + kStatusBytes);
    }
    if (scan.kind == yc3121::ReplyScan::Skip) {
      received.erase(received.begin(), received.begin() + long(scan.count));
      continue;
    }
    // With nothing buffered and nothing waiting, it pauses 10 ms. A closed port ends the wait.
    if (received.empty() && !port_.byteWaiting()) {
      if (!port_.isOpen()) return std::nullopt;
      std::this_thread::sleep_for(kIdlePoll);
      continue;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    const std::vector<uint8_t> more =
        port_.read(scan.count, static_cast<uint32_t>(std::max<long long>(left, 0)) + 1);
    // An empty read on an open port only loops until the deadline.
    if (more.empty() && !port_.isOpen()) return std::nullopt;
    received.insert(received.end(), more.begin(), more.end());
  }
  return std::nullopt;
}

bool Yc3121Session::accepted(uint8_t step) const {
  const std::optional<std::vector<uint8_t>> reply = readReply(step);
  // The payload holds kStatusBytes (1) byte, so front is the status.
  return reply && reply->front() == kAccepted;
}

bool Yc3121Session::exchange(uint8_t step, const std::vector<uint8_t> &payload) const {
  // Stale bytes are dropped so that scanReply cannot take them for this step's reply.
  port_.discardInput();
  return port_.write(yc3121::request(step, payload), kStepTimeoutMs) && accepted(step);
}

bool Yc3121Session::namedStep(uint8_t step, const std::vector<uint8_t> &payload) const {
  const std::string name = "yc3121_step" + std::to_string(step);
  say_(name + "...");
  const bool ok = exchange(step, payload);
  say_(name + (ok ? " pass" : " fail"));
  return ok;
}

bool Yc3121Session::run(const uint8_t *image, size_t length) {
  say_("download_yc3121_isp...");
  say_("yc3121_sync...");
  const bool synced = synchronise();
  say_(synced ? "yc3121_sync pass" : "yc3121_sync fail");
  // Short-circuits: step 2 runs only after synchronisation, and step 3, carrying the image length,
  // only after step 2.
  if (!synced || !namedStep(2, yc3121::step2Payload()) ||
      !namedStep(3, yc3121::step3Payload(static_cast<uint32_t>(length)))) {
    return false;
  }

  say_("yc3121_step4...");
  // E.g. 2500 bytes go as 1024, 1024 and 452, each frame awaiting its own accepted status.
  for (size_t sent = 0; sent < length;) {
    if (cancelled(cancel_)) {
      say_("canceled");
      return false;
    }
    const size_t chunk = std::min(kChunkBytes, length - sent);
    if (!exchange(4, std::vector<uint8_t>(image + sent, image + sent + chunk))) return false;
    sent += chunk;
    say_.progress(sent, length);
  }

  // The chip sends step 5 by itself once the image is in.
  say_("yc3121_step5...");
  // Waits up to the 3 s step time-out with no request sent.
  const bool done = accepted(5);
  say_(done ? "yc3121_step5 pass" : "yc3121_step5 fail");
  if (!done) return false;
  say_("download_yc3121_isp finished");
  return true;
}

}  // namespace

bool downloadYc3121(MV_HANDLE handle, const uint8_t *image, size_t length, CancelFlag cancel,
                    MessageCallback progress, const void *context, StepCallback step) {
  // A new session per download; run is called once.
  return Yc3121Session(handle, cancel, Messages(progress, context, step)).run(image, length);
}

}  // namespace isp
