/*
 * Builds the boot loader's command bytes and exchanges them. exchange discards waiting input,
 * writes the command, and collects the reply until the expected count arrives or a read returns
 * nothing. It then checks the last two bytes for the status word. pieceCommand cuts the
 * page-rounded image into 128-byte pieces; the first piece of each 512-byte page carries a
 * big-endian flash address.
 */
#include "N32g020Commands.h"

#include <algorithm>

namespace isp::n32g020 {

namespace {

constexpr uint8_t kStatusOk[] = {0x90, 0x00};
constexpr size_t kStatusBytes = sizeof kStatusOk;
constexpr size_t kVersionBytes = 4;

constexpr uint8_t kWriteData[] = {0x00, 0x10, 0x02, 0x00, 0x80};
constexpr uint8_t kWriteDataWithAddress[] = {0x00, 0x10, 0x02, 0x00, 0x84};

// Reads until replyBytes came or a read (each within timeoutMs) got none.
bool exchange(const IspPort &port, const std::vector<uint8_t> &command, size_t replyBytes,
              uint32_t timeoutMs) {
  port.discardInput();
  if (!port.write(command, timeoutMs)) return false;
  std::vector<uint8_t> reply;
  // Each read asks only for the bytes still missing, so reply never grows past replyBytes.
  while (reply.size() < replyBytes) {
    const std::vector<uint8_t> more = port.read(replyBytes - reply.size(), timeoutMs);
    if (more.empty()) break;
    reply.insert(reply.end(), more.begin(), more.end());
  }
  // Success rests on the last two bytes received, not on their count.
  return reply.size() >= kStatusBytes &&
         std::equal(std::begin(kStatusOk), std::end(kStatusOk), reply.end() - kStatusBytes);
}

}  // namespace

size_t sentLength(size_t imageLength) {
  // E.g. 1000 bytes give 1024, and 0 gives 0.
  return (imageLength + kPageBytes - 1) / kPageBytes * kPageBytes;
}

std::vector<uint8_t> pieceCommand(const uint8_t *image, size_t length, size_t offset) {
  std::vector<uint8_t> command;
  // Offset 512 gives the address 0x10200, sent high byte first after the five header bytes, so the
  // data starts at byte 9 instead of 5.
  if (offset % kPageBytes == 0) {
    command.assign(std::begin(kWriteDataWithAddress), std::end(kWriteDataWithAddress));
    const uint32_t address = kFlashBase + static_cast<uint32_t>(offset);
    for (int shift = 24; shift >= 0; shift -= 8) command.push_back(uint8_t(address >> shift));
  } else {
    command.assign(std::begin(kWriteData), std::end(kWriteData));
  }
  const size_t data = command.size();
  // Zero-filled first, so a piece past the image's end, or the tail of a short piece, goes as
  // zeros.
  command.resize(data + kPieceBytes, 0);
  if (offset < length) {
    const size_t n = std::min(kPieceBytes, length - offset);
    std::copy(image + offset, image + offset + n, command.begin() + long(data));
  }
  return command;
}

std::vector<uint8_t> queryBootVersionCommand() { return {0x30, 0x13, 0x02, 0x00, 0x04}; }
std::vector<uint8_t> writeDownloadFlagCommand() { return {0x30, 0x12, 0x00, 0x00, 0x00}; }
std::vector<uint8_t> resetCommand() { return {0x00, 0x1D, 0x01, 0x00, 0x00}; }

bool sendCommand(const IspPort &port, const std::vector<uint8_t> &command, uint32_t timeoutMs) {
  return exchange(port, command, kStatusBytes, timeoutMs);
}

bool queryBootVersion(const IspPort &port) {
  return exchange(port, queryBootVersionCommand(), kVersionBytes + kStatusBytes, kCommandTimeoutMs);
}

}  // namespace isp::n32g020
