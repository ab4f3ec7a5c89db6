/*
 * Carries out the update operations over one handle by turning each request into KxProtoEngines
 * exchanges and each failure into a refusal with a reason. Small queries go through
 * ExchangeAndCopy with a single attempt. Flash reads and program updates go through the engines'
 * windowed Read and Write with kFlashTiming, and parameter blocks go out as packets that await no
 * reply. The queries, ReadFlash and UpdateProgram first set the work-enabled flag, because every
 * engine exchange fails at once while work is disabled. StopAtBootBySenda works on the receive
 * queue and port directly, and ReadProgramFile loads a program image from disk.
 */
#include "proto/KxProtoOperations.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/last_error.h"

namespace morvane {

namespace {

// Why an exchange found no reply: the attempts ran out, work was stopped,
// or the port went away.
bool NoReply(uint16_t command, const KxExchangeTiming &timing) {
  // The message carries the attempt count and receive time-out; with kFlashTiming it reads 6
  // attempts of 1000 ms.
  return Refuse(
      "command 0x%04X: no matching reply in %u attempts of %u ms (or cancelled, or the "
      "port closed)",
      command, timing.retryCount, timing.receiveTimeout);
}

// Flash and program operations: one second each way, six attempts.
constexpr KxExchangeTiming kFlashTiming{1000, 1000, 6};
// Write time-out of the packets that await no reply.
constexpr uint32_t kNoReplyWriteTimeout = 10000;
// The device's buffer for a name pair, terminators included.
constexpr size_t kNamePairMax = 256;
// UpdateProgram sends one packet of this size per window, so a 1000-byte program goes as 256, 256,
// 256 and 232 bytes.
constexpr uint32_t kProgramPacketSize = 256;
// Parameters of the program-control command: Begin is exchanged before the data and End after it.
constexpr uint32_t kProgramBegin = 0, kProgramEnd = 0xFFFFFFFF;
constexpr uint32_t kQueryBattery = 0x56, kQuerySerialNumber = 0x4E;
// The battery reply is text; its number starts at the fifth byte.
constexpr size_t kBatteryTextMax = 300, kBatteryNumberOffset = 4;
// Boot loaders waiting at start-up answer this byte with itself.
constexpr uint8_t kBootProbe = 'a';
// Once a byte is queued, the probe loop waits up to this long for it, and it pauses this many ms
// between probes.
constexpr uint32_t kBootProbeReadTimeout = 1000, kBootProbeIntervalMs = 10;

// Only the low 16 bits are kept, low byte first: 0x12345 becomes 0x45, 0x23.
void PutLittleEndian16(uint8_t *out, int32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

int64_t KxProtoOperations::ExchangeAndCopy(uint8_t head, uint16_t command, uint32_t parameter,
                                           uint16_t dataLength, const uint8_t *data,
                                           const KxExchangeTiming &timing, uint32_t bufferSize,
                                           uint8_t *buffer, uint32_t *receivedLength) {
  // Refused before anything is sent, so a bad call puts no packet on the wire.
  if (data == nullptr && dataLength != 0) {
    RecordReason("%u data bytes but the data is NULL", dataLength);
    return -1;
  }
  KxReceivedPacket reply;
  if (!engines_.Exchange(head, command, parameter, data, dataLength, timing, &reply)) {
    NoReply(command, timing);
    return -1;
  }
  uint32_t copied = 0;
  // Copying needs a buffer, its size and a length pointer; without any of them the exchange still
  // succeeds with 0 copied. A 300-byte reply into a 256-byte buffer copies 256 bytes and drops the
  // rest.
  if (bufferSize != 0 && buffer != nullptr && receivedLength != nullptr && !reply.data.empty()) {
    copied = static_cast<uint32_t>(std::min<size_t>(bufferSize, reply.data.size()));
    std::memcpy(buffer, reply.data.data(), copied);
  }
  // Set even when nothing was copied, so the caller never reads a stale length.
  if (receivedLength != nullptr) *receivedLength = copied;
  return copied;
}

bool KxProtoOperations::SendWindow(uint8_t head, uint16_t command, uint32_t base,
                                   const uint8_t *data, uint32_t length, uint16_t packetSize,
                                   const KxExchangeTiming &timing) {
  // The acknowledgements are discarded; only whether all of them came matters here.
  std::vector<KxReceivedPacket> acks;
  return engines_.SendWindow(head, command, base, data, length, packetSize, timing, &acks) ||
         NoReply(command, timing);
}

bool KxProtoOperations::ReceiveWindow(uint8_t head, uint16_t command, uint32_t base,
                                      uint32_t length, const KxExchangeTiming &timing,
                                      uint8_t *buffer, uint32_t *receivedLength) {
  std::vector<KxReceivedPacket> replies;
  if (!engines_.ReceiveWindow(head, command, base, length, timing, &replies))
    return NoReply(command, timing);
  // Without a buffer or length pointer the replies are taken and dropped, and the call still
  // succeeds.
  if (length != 0 && buffer != nullptr && receivedLength != nullptr) {
    uint32_t copied = 0;
    for (const KxReceivedPacket &reply : replies) {
      // length - copied caps the total: with length 300 and two 256-byte replies, 256 then 44
      // bytes are copied.
      const size_t n = std::min<size_t>(reply.data.size(), length - copied);
      if (n != 0) std::memcpy(buffer + copied, reply.data.data(), n);
      copied += static_cast<uint32_t>(n);
    }
    *receivedLength = copied;
  }
  return true;
}

int KxProtoOperations::QueryBatteryLevel(uint32_t timeout) {
  // Set first, since a handle left stopped by an earlier call would make the exchange fail at
  // once.
  state_.SetWorkEnabled(true);
  // The copy stops at kBatteryTextMax, so the last byte stays zero and strtol always meets a
  // terminator.
  uint8_t text[kBatteryTextMax + 1] = {};
  uint32_t length = 0;
  if (ExchangeAndCopy(kDefaultHead, kCmdQuery, kQueryBattery, 0, nullptr, {timeout, timeout, 1},
                      kBatteryTextMax, text, &length) < 0)
    return -1;
  // A reply of four bytes or fewer holds no number and counts as level 0, not as failure.
  if (length <= kBatteryNumberOffset) return 0;
  const long level =
      std::strtol(reinterpret_cast<const char *>(text) + kBatteryNumberOffset, nullptr, 10);
  // long may be wider than int, so the parsed value is clamped before narrowing.
  return static_cast<int>(std::clamp<long>(level, INT_MIN, INT_MAX));
}

int KxProtoOperations::QuerySerialNumber(uint8_t *buffer, uint32_t bufferSize, uint32_t timeout) {
  state_.SetWorkEnabled(true);
  uint32_t length = 0;
  const int64_t copied = ExchangeAndCopy(kDefaultHead, kCmdQuery, kQuerySerialNumber, 0, nullptr,
                                         {timeout, timeout, 1}, bufferSize, buffer, &length);
  // copied is bounded by bufferSize, which can exceed INT_MAX, hence the clamp.
  return copied < 0 ? -1 : static_cast<int>(std::min<int64_t>(copied, INT_MAX));
}

bool KxProtoOperations::ReadFlash(uint32_t address, uint8_t *buffer, uint32_t length,
                                  const KxTransferControl &control) {
  // Both checks come before work is enabled, so a refused call leaves the flag as it was.
  if (!port_.IsOpened()) return Refuse("the port is closed");
  if (buffer == nullptr && length != 0)
    return Refuse("%u bytes to read but the buffer is NULL", length);
  state_.SetWorkEnabled(true);
  // One request per window: each 256-byte request gets its reply before the next goes out.
  const KxReceivedPacket read =
      engines_.Read(kDefaultHead, kCmdReadFlash, address, length, 1, kFlashTiming, control);
  // Any shortfall fails the call, and the caller's buffer is left untouched instead of partly
  // filled.
  if (read.data.size() < length)
    return Refuse(
        "read flash at 0x%08X: %zu of %u bytes came (no reply, cancelled or the port closed)",
        address, read.data.size(), length);
  // With length 0 the reply data may be empty, so memcpy is skipped.
  if (length != 0) std::memcpy(buffer, read.data.data(), length);
  return true;
}

bool KxProtoOperations::UpdateProgram(const uint8_t *data, uint32_t length,
                                      const KxTransferControl &control) {
  if (!port_.IsOpened()) return Refuse("the port is closed");
  if (data == nullptr && length != 0)
    return Refuse("%u program bytes but the data is NULL", length);
  state_.SetWorkEnabled(true);
  KxReceivedPacket reply;
  if (!engines_.Exchange(kDefaultHead, kCmdProgramControl, kProgramBegin, nullptr, 0, kFlashTiming,
                         &reply))
    return NoReply(kCmdProgramControl, kFlashTiming);
  // Parameters count from 0, so each packet's parameter is its offset in the program.
  if (!engines_.Write(kDefaultHead, kCmdProgramData, 0, data, length, kProgramPacketSize, 1,
                      kFlashTiming, control))
    return Refuse(
        "program data: the transfer of %u bytes stopped (no acknowledgement, cancelled or the port "
        "closed)",
        length);
  // The program is in place; a lost end acknowledgement changes nothing.
  engines_.Exchange(kDefaultHead, kCmdProgramControl, kProgramEnd, nullptr, 0, kFlashTiming,
                    &reply);
  return true;
}

bool KxProtoOperations::SendWithoutReply(uint16_t command, const std::vector<uint8_t> &block) {
  // Refused up front with its own reason, so a stopped handle can be told apart from a write that
  // timed out.
  if (!engines_.CanWork()) return Refuse("work is stopped or the port is closed");
  // Both callers build blocks of at most kNamePairMax bytes, so the 16-bit length cast keeps the
  // whole size.
  return engines_.SendPacket(kDefaultHead, command, 0, block.data(),
                             static_cast<uint16_t>(block.size()), kNoReplyWriteTimeout) ||
         Refuse("command 0x%04X: the packet did not go out", command);
}

// Both texts with their terminators, when they fit the device's buffer.
bool KxProtoOperations::SendNamePair(uint16_t command, const char *first, const char *second) {
  if (first == nullptr || second == nullptr)
    return Refuse("%s text is NULL", first == nullptr ? "first" : "second");
  const size_t a = std::strlen(first), b = std::strlen(second);
  // Each text counts its terminator: lengths 200 and 55 need 257 bytes and are refused, while 200
  // and 54 need exactly 256.
  if (a + b + 2 > kNamePairMax)
    return Refuse("texts of %zu and %zu bytes: with their ends at most %zu", a, b, kNamePairMax);
  // The + 1 copies each text's terminator into the block.
  std::vector<uint8_t> block(first, first + a + 1);
  block.insert(block.end(), second, second + b + 1);
  return SendWithoutReply(command, block);
}

// The first value big-endian in four bytes, four single bytes, then four
// little-endian 16-bit values.
bool KxProtoOperations::SetBasicParameters(const int32_t (&p)[9]) {
  std::vector<uint8_t> block(16);
  for (int i = 0; i < 4; ++i)
    block[i] = static_cast<uint8_t>(static_cast<uint32_t>(p[0]) >> (24 - 8 * i));
  for (int i = 1; i <= 4; ++i) block[3 + i] = static_cast<uint8_t>(p[i]);
  for (int i = 5; i <= 8; ++i) PutLittleEndian16(&block[8 + 2 * (i - 5)], p[i]);
  return SendWithoutReply(kCmdSetBasicParameters, block);
}

bool KxProtoOperations::StopAtBootBySenda(KxReceiveQueue &queue) {
  // Cleared so that bytes left from earlier traffic are not taken as the echo.
  queue.Clear();
  // No limit of its own: clearing the work-enabled flag or closing the
  // port ends it.
  while (state_.CanWork(port_)) {
    // Takes a byte only when one is queued, so an empty queue never holds up probing; any byte
    // other than the probe is consumed and probing goes on.
    if (queue.Available() >= 1) {
      uint8_t byte = 0;
      const int32_t n =
          queue.Take(&byte, 1, kBootProbeReadTimeout, nullptr, [this] { return port_.IsUsable(); });
      if (n == 1 && byte == kBootProbe) return true;
    }
    port_.Write(&kBootProbe, 1, kNoReplyWriteTimeout);
    // The pause ends early when work is disabled, so the loop exits promptly.
    state_.Pause(port_, kBootProbeIntervalMs);
  }
  return Refuse("no boot answer before work was stopped or the port closed");
}

bool ReadProgramFile(const char *path, std::vector<uint8_t> *program) {
  if (path == nullptr) return Refuse("program file path is NULL");
  std::FILE *file = std::fopen(path, "rb");
  // errno here is the one fopen set.
  if (file == nullptr) return Refuse("program file \"%s\": %s", path, std::strerror(errno));
  program->clear();
  uint8_t chunk[65536];
  size_t n;
  // Reading stops once the size passes UINT_MAX, so an oversized file is reported without reading
  // all of it.
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) != 0 && program->size() <= UINT_MAX)
    program->insert(program->end(), chunk, chunk + n);
  // ferror tells a read error apart from a normal end of file.
  const bool readWhole = std::ferror(file) == 0 && program->size() <= UINT_MAX;
  std::fclose(file);
  return (readWhole && !program->empty()) ||
         Refuse("program file \"%s\": %s", path, readWhole ? "empty" : "unreadable or over 4 GiB");
}

}  // namespace morvane
