/*
 * Emulates the YC3121 boot loader. on_bytes waits for a 0x99 and answers it with a sync frame. It
 * then assembles 0x55 request frames in frame_ and passes each one to frame(), which picks a
 * status and sends a 0xAA status frame. step_status enforces the order 2, 3, then repeated 4s
 * through next_step_, tracking image_length_ and image_received_. When the image is complete, a
 * step 5 reply is appended and the chip waits for a new sync.
 */
#include "isp/isp_yc3121.h"

#include "isp/isp_crc.h"

#include <algorithm>

namespace mvsim {

namespace {

constexpr uint32_t kDefaultRate = 921600;
constexpr size_t kFlashSize = 512 * 1024;

constexpr uint8_t kSyncByte = 0x99;
constexpr uint8_t kRequestStart = 0x55;
constexpr uint8_t kReplyStart = 0xAA;
constexpr uint8_t kSyncStep = 1;
constexpr size_t kHeader = 4;  // start, step, 16-bit length
constexpr size_t kCheck = 2;
constexpr size_t kMaxPayload = 1024 + 64;
// What the synchronisation reply carries: the chip's number.
constexpr uint8_t kChipNumber[] = {0x31, 0x21};

// Status bytes of the replies.
enum Status : uint8_t {
  kAccepted = 0,
  kRefused = 1,
  kBadCheck = 2,
  kBadPayload = 3,
  kTooLarge = 4,
  kBeyondImage = 5,
  kOutOfOrder = 6,
  kUnknownStep = 7,
};

constexpr size_t kStep2Bytes = 287;
constexpr size_t kStep3Bytes = 272;
constexpr size_t kStep3LengthAt = 8;
constexpr size_t kStep3CrcAt = 268;
constexpr size_t kMaxChunk = 1024;

// Bytes are read least significant first; for example, 0x02, 0x04 gives 0x0402.
uint32_t little_endian(const uint8_t *bytes, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint32_t(bytes[i]) << (8 * i);
  return value;
}

// A frame with start byte, step and payload, its length and CRC filled in.
Bytes make_frame(uint8_t start, uint8_t step, const Bytes &payload, uint16_t length) {
  // The length is written as given, not taken from the payload. The CRC covers start, step, length
  // and payload and is sent low byte first.
  Bytes out = {start, step, uint8_t(length), uint8_t(length >> 8)};
  out.insert(out.end(), payload.begin(), payload.end());
  const uint16_t crc = crc16_ccitt_false(out.data(), out.size());
  out.push_back(uint8_t(crc));
  out.push_back(uint8_t(crc >> 8));
  return out;
}

Bytes status_reply(uint8_t step, uint8_t status) {
  // The length is 3: one status byte plus two CRC bytes.
  return make_frame(kReplyStart, step, Bytes{status}, uint16_t(1 + kCheck));
}

}  // namespace

Yc3121Chip::Yc3121Chip(const ChipConfig &config)
    : IspChip(config, 0, kFlashSize, config.baud != 0 ? config.baud : kDefaultRate) {}

void Yc3121Chip::on_bytes(const uint8_t *data, size_t size, Clock::time_point now) {
  if (paused(now)) frame_.clear();
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (!synced_) {
      if (byte != kSyncByte || !begin_request("sync")) continue;
      synced_ = true;
      // The length field says what follows; a hostile one may say more
      // than the chip's number and the CRC.
      const uint16_t length = config_.yc3121_sync_length;
      Bytes payload(kChipNumber, kChipNumber + sizeof kChipNumber);
      // The payload is the length less the CRC. A length of 4 gives just the two number bytes, 10
      // adds six zero bytes, and 2 or less gives an empty payload.
      payload.resize(length > kCheck ? length - kCheck : 0, 0);
      answer(make_frame(kReplyStart, kSyncStep, payload, length));
      continue;
    }
    if (frame_.empty() && byte != kRequestStart) continue;  // late 0x99, noise
    frame_.push_back(byte);
    if (frame_.size() < kHeader) continue;
    // The length counts the payload plus the CRC, so it must be from 2 to 1090. Anything else
    // drops the collected bytes and waits for the next 0x55. A 1024-byte payload gives a length of
    // 1026 and a 1030-byte frame, with the CRC over the first 1028 bytes.
    const size_t length = little_endian(&frame_[2], 2);
    if (length < kCheck || length > kMaxPayload + kCheck) {
      frame_.clear();
      continue;
    }
    if (frame_.size() < kHeader + length) continue;
    const size_t checked = kHeader + length - kCheck;
    const bool intact =
        crc16_ccitt_false(frame_.data(), checked) == little_endian(&frame_[checked], kCheck);
    frame(frame_[1], Bytes(frame_.begin() + kHeader, frame_.begin() + long(checked)), intact);
    frame_.clear();
  }
}

void Yc3121Chip::frame(uint8_t step, const Bytes &payload, bool intact) {
  if (!begin_request("step " + std::to_string(step))) return;
  bool image_complete = false;
  // A refusal takes priority over a bad CRC. A bad CRC keeps step_status from running, so a
  // corrupt frame changes no state.
  const uint8_t status = refusing() ? uint8_t(refuse_code(kRefused))
                         : !intact  ? uint8_t(kBadCheck)
                                    : step_status(step, payload, image_complete);
  Bytes reply = status_reply(step, status);
  if (image_complete) {
    // The image is in: the chip ends with step 5 by itself and restarts.
    const Bytes done = status_reply(5, kAccepted);
    reply.insert(reply.end(), done.begin(), done.end());
    state_.started = true;
    // With synced_ cleared, the next 0x99 gets a fresh sync reply, and the sequence must start
    // again at step 2.
    synced_ = false;
    next_step_ = 2;
  }
  answer(reply);
}

uint8_t Yc3121Chip::step_status(uint8_t step, const Bytes &payload, bool &image_complete) {
  if (step < 2 || step > 4) return kUnknownStep;
  // Only accepted steps 2 and 3 advance next_step_. Step 4 returns before the increment, so it
  // repeats until the image is complete.
  if (step != next_step_) return kOutOfOrder;
  switch (step) {
    case 2: {
      const bool opens =
          payload.size() == kStep2Bytes && payload[0] == 0x11 && payload[1] == 0x11 &&
          std::all_of(payload.begin() + 2, payload.end(), [](uint8_t b) { return b == 0; });
      if (!opens) return kBadPayload;
      break;
    }
    case 3: {
      if (payload.size() != kStep3Bytes ||
          crc32_mpeg2(payload.data(), kStep3CrcAt) != little_endian(&payload[kStep3CrcAt], 4))
        return kBadPayload;
      image_length_ = little_endian(&payload[kStep3LengthAt], 4);
      if (image_length_ > flash().size()) return kTooLarge;
      image_received_ = 0;
      // Only the announced length of flash is erased, and a length of 0 completes the image at
      // once.
      std::fill(flash().begin(), flash().begin() + image_length_, 0xFF);
      image_complete = image_length_ == 0;
      break;
    }
    case 4: {
      if (payload.empty() || payload.size() > kMaxChunk) return kBadPayload;
      // A chunk that would run past the announced length is refused whole, leaving image_received_
      // unchanged.
      if (image_received_ + payload.size() > image_length_) return kBeyondImage;
      std::copy(payload.begin(), payload.end(), flash().begin() + image_received_);
      image_received_ += uint32_t(payload.size());
      image_complete = image_received_ == image_length_;
      return kAccepted;
    }
  }
  ++next_step_;
  return kAccepted;
}

}  // namespace mvsim
