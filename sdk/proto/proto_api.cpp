// The MV_Proto_ exports: work control and the update operations, built on
// the exchange engines of the handle's port.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/KxHandleRegistry.h"
#include "io/KxSdkHandle.h"
#include "proto/KxProtoEngines.h"

using namespace morvane;

namespace {

// Flash and program operations: one second each way, six attempts.
constexpr KxExchangeTiming kFlashTiming{1000, 1000, 6};
// Write time-out of the packets that await no reply.
constexpr uint32_t kNoReplyWriteTimeout = 10000;
// The device's buffer for a name pair, terminators included.
constexpr size_t kNamePairMax = 256;
// The data packet size of the program write in MV_Proto_UpdateProgramFromData.
constexpr uint32_t kProgramPacketSize = 256;
// The parameters of the two kCmdProgramControl exchanges sent before and after the program data.
constexpr uint32_t kProgramBegin = 0, kProgramEnd = 0xFFFFFFFF;
// kCmdQuery parameters: the first asks for the battery text, the second for the serial number.
constexpr uint32_t kQueryBattery = 0x56, kQuerySerialNumber = 0x4E;
// The battery reply is text; its number starts at the fifth byte.
constexpr size_t kBatteryTextMax = 300, kBatteryNumberOffset = 4;
// Boot loaders waiting at start-up answer this byte with itself.
constexpr uint8_t kBootProbe = 'a';
// One probe read waits at most 1000 ms for its byte, and probes are 10 ms apart.
constexpr uint32_t kBootProbeReadTimeout = 1000, kBootProbeIntervalMs = 10;

// Each export builds a fresh KxProtoEngines over the handle's port and its proto state.
KxProtoEngines Engines(KxSdkHandle &h) { return KxProtoEngines(*h.Port(), h.proto); }

// The exchange of MV_Proto_SendPackageAndRecvResponseWithRetry; the reply
// bytes copied, or -1 on failure.
int64_t ExchangeAndCopy(KxSdkHandle &h, uint8_t head, uint16_t command, uint32_t parameter,
                        uint16_t dataLength, const uint8_t *data, const KxExchangeTiming &timing,
                        uint32_t bufferSize, uint8_t *buffer, uint32_t *receivedLength) {
  // Null data is accepted only for an empty packet.
  if (data == nullptr && dataLength != 0) return -1;
  KxReceivedPacket reply;
  if (!Engines(h).Exchange(head, command, parameter, data, dataLength, timing, &reply)) return -1;
  uint32_t copied = 0;
  // Copying needs a non-null buffer, a nonzero bufferSize and a length pointer. A longer reply is
  // cut to bufferSize: 300 bytes into a 256-byte buffer copy 256. Without these, a successful
  // exchange still returns 0, which is distinct from -1 for failure.
  if (bufferSize != 0 && buffer != nullptr && receivedLength != nullptr && !reply.data.empty()) {
    copied = static_cast<uint32_t>(std::min<size_t>(bufferSize, reply.data.size()));
    std::memcpy(buffer, reply.data.data(), copied);
  }
  // The length is written even when nothing was copied, for example after an empty reply.
  if (receivedLength != nullptr) *receivedLength = copied;
  return copied;
}

// One packet that gets no reply, sent with the no-reply write time-out.
int SendWithoutReply(MV_HANDLE handle, uint16_t command, const std::vector<uint8_t> &block) {
  // Returns 0 for an unknown handle, a port that cannot work, or a failed send. The size is cast
  // to 16 bits, so callers keep blocks to at most 65535 bytes.
  KxHandleRef ref(handle);
  if (!ref) return 0;
  KxProtoEngines engines = Engines(*ref);
  if (!engines.CanWork()) return 0;
  return engines.SendPacket(kDefaultHead, command, 0, block.data(),
                            static_cast<uint16_t>(block.size()), kNoReplyWriteTimeout)
             ? 1
             : 0;
}

// Both texts with their terminators, when they fit the device's buffer.
int SendNamePair(MV_HANDLE handle, uint16_t command, const char *first, const char *second) {
  // The block holds the first text, its terminator, the second text and its terminator. "ab" and
  // "c" give the 5 bytes a b 0 c 0, so the two texts may have 254 characters together.
  if (first == nullptr || second == nullptr) return 0;
  const size_t a = std::strlen(first), b = std::strlen(second);
  if (a + b + 2 > kNamePairMax) return 0;
  std::vector<uint8_t> block(first, first + a + 1);
  block.insert(block.end(), second, second + b + 1);
  return SendWithoutReply(handle, command, block);
}

// Only the low 16 bits survive, low byte first: 0x12345 becomes 45 23.
void PutLittleEndian16(uint8_t *out, int value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

extern "C" {

// Returns 0 in every case; an unknown handle changes nothing.
MV_API int MV_Proto_SetWorkEnabled(MV_HANDLE handle, int enabled) {
  KxHandleRef ref(handle);
  if (ref) ref->proto.SetWorkEnabled(enabled != 0);
  return 0;
}

// 1 only for a known handle whose work is enabled.
MV_API int MV_Proto_IsWorkEnabled(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  return ref && ref->proto.IsWorkEnabled() ? 1 : 0;
}

// The two time-outs and retryCount form the KxExchangeTiming, in that order. The result is 1 on a
// successful exchange, even when no reply bytes were copied.
MV_API int MV_Proto_SendPackageAndRecvResponseWithRetry(
    MV_HANDLE handle, unsigned char head, unsigned short command, unsigned int parameter,
    unsigned short dataLength, const unsigned char *data, unsigned int sendTimeout,
    unsigned int recvTimeout, unsigned int bufferSize, unsigned char *buffer,
    unsigned int *receivedLength, unsigned int retryCount) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  return ExchangeAndCopy(*ref, head, command, parameter, dataLength, data,
                         {sendTimeout, recvTimeout, retryCount}, bufferSize, buffer,
                         receivedLength) >= 0
             ? 1
             : 0;
}

// The acknowledgements that SendWindow collects are dropped; only its success is returned.
MV_API int MV_Proto_SendDataWithRetry(MV_HANDLE handle, unsigned char head,
                                      unsigned short command, unsigned int baseParameter,
                                      unsigned int length, const unsigned char *data,
                                      unsigned short packetSize, unsigned int sendTimeout,
                                      unsigned int recvTimeout, unsigned int retryCount) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  std::vector<KxReceivedPacket> acks;
  return Engines(*ref).SendWindow(head, command, baseParameter, data, length, packetSize,
                                  {sendTimeout, recvTimeout, retryCount}, &acks)
             ? 1
             : 0;
}

MV_API int MV_Proto_RecvDataWithRetry(MV_HANDLE handle, unsigned char head,
                                      unsigned short command, unsigned int baseParameter,
                                      unsigned int sendTimeout, unsigned int recvTimeout,
                                      unsigned int length, unsigned char *buffer,
                                      unsigned int *receivedLength, unsigned int retryCount) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  std::vector<KxReceivedPacket> replies;
  if (!Engines(*ref).ReceiveWindow(head, command, baseParameter, length,
                                   {sendTimeout, recvTimeout, retryCount}, &replies))
    return 0;
  // The replies are joined in the order ReceiveWindow returns them, each cut so that the total
  // never passes length. With length 600 and three 256-byte replies, 256, 256 and 88 bytes are
  // copied. Without a buffer or length pointer, the data is received but discarded, and the result
  // is still 1.
  if (length != 0 && buffer != nullptr && receivedLength != nullptr) {
    uint32_t copied = 0;
    for (const KxReceivedPacket &reply : replies) {
      const size_t n = std::min<size_t>(reply.data.size(), length - copied);
      if (n != 0) std::memcpy(buffer + copied, reply.data.data(), n);
      copied += static_cast<uint32_t>(n);
    }
    *receivedLength = copied;
  }
  return 1;
}

MV_API int MV_Proto_CommunicationTest(MV_HANDLE handle, unsigned char head,
                                      unsigned int sendTimeout, unsigned int recvTimeout,
                                      unsigned int bufferSize, unsigned char *buffer,
                                      unsigned int *receivedLength, unsigned int retryCount) {
  // The eight ASCII bytes are sent as the data, with parameter 0.
  static const uint8_t kQuery[] = {'D', 'E', 'V', 'I', 'C', 'E', '?', '?'};
  return MV_Proto_SendPackageAndRecvResponseWithRetry(
      handle, head, kCmdCommunicationTest, 0, sizeof kQuery, kQuery, sendTimeout, recvTimeout,
      bufferSize, buffer, receivedLength, retryCount);
}

MV_API int MV_Proto_ClearParameters(MV_HANDLE handle, unsigned char head,
                                    unsigned int sendTimeout, unsigned int recvTimeout,
                                    unsigned int retryCount) {
  // No reply data is kept; the result tells only whether the exchange succeeded.
  return MV_Proto_SendPackageAndRecvResponseWithRetry(handle, head, kCmdClearParameters, 0, 0,
                                                      nullptr, sendTimeout, recvTimeout, 0,
                                                      nullptr, nullptr, retryCount);
}

// Work is enabled first, then one attempt is made with the given time-out each way. Returns -1 for
// an unknown handle or a failed exchange, and 0 for a reply of at most 4 bytes. Otherwise it
// returns the number parsed from the fifth byte on. strtol stops at the first non-digit, and text
// with no digits there gives 0.
MV_API int MV_Proto_QueryBatteryLevel(MV_HANDLE handle, unsigned int timeout) {
  KxHandleRef ref(handle);
  if (!ref) return -1;
  ref->proto.SetWorkEnabled(true);
  // One byte more than the copy limit, and zeroed, so the text is always terminated for strtol.
  uint8_t text[kBatteryTextMax + 1] = {};
  uint32_t length = 0;
  if (ExchangeAndCopy(*ref, kDefaultHead, kCmdQuery, kQueryBattery, 0, nullptr,
                      {timeout, timeout, 1}, kBatteryTextMax, text, &length) < 0)
    return -1;
  if (length <= kBatteryNumberOffset) return 0;
  const long level = std::strtol(reinterpret_cast<const char *>(text) + kBatteryNumberOffset,
                                 nullptr, 10);
  // The clamp keeps a wide long within int.
  return static_cast<int>(std::clamp<long>(level, INT_MIN, INT_MAX));
}

MV_API int MV_Proto_QuerySerialNumber(MV_HANDLE handle, unsigned char *buffer,
                                      unsigned int bufferSize, unsigned int timeout) {
  KxHandleRef ref(handle);
  if (!ref) return -1;
  ref->proto.SetWorkEnabled(true);
  uint32_t length = 0;
  const int64_t copied = ExchangeAndCopy(*ref, kDefaultHead, kCmdQuery, kQuerySerialNumber, 0,
                                         nullptr, {timeout, timeout, 1}, bufferSize, buffer,
                                         &length);
  // The reply bytes copied, cut to bufferSize, with 0 when no buffer is given and -1 on failure.
  return copied < 0 ? -1 : static_cast<int>(std::min<int64_t>(copied, INT_MAX));
}

MV_API int MV_Proto_ReadFlash(MV_HANDLE handle, unsigned int address, unsigned char *buffer,
                              unsigned int length, int *cancel, MV_ProgressCallback progress,
                              void *context) {
  KxHandleRef ref(handle);
  // Fails unless the port is open and a buffer is given for a nonzero length.
  if (!ref || !ref->Port()->IsOpened()) return 0;
  if (buffer == nullptr && length != 0) return 0;
  ref->proto.SetWorkEnabled(true);
  const KxReceivedPacket read = Engines(*ref).Read(kDefaultHead, kCmdReadFlash, address, length,
                                                   1, kFlashTiming, {cancel, progress, context});
  // Fewer bytes than length is a failure; bytes beyond length are not copied.
  if (read.data.size() < length) return 0;
  if (length != 0) std::memcpy(buffer, read.data.data(), length);
  return 1;
}

// Three exchanges, in order: the begin control, the program data in 256-byte packets from
// parameter 0, and the end control. A failure in either of the first two returns 0 before the end
// control is sent.
MV_API int MV_Proto_UpdateProgramFromData(MV_HANDLE handle, const unsigned char *data,
                                          unsigned int length, int *cancel,
                                          MV_ProgressCallback progress, void *context) {
  KxHandleRef ref(handle);
  if (!ref || !ref->Port()->IsOpened()) return 0;
  if (data == nullptr && length != 0) return 0;
  ref->proto.SetWorkEnabled(true);
  KxProtoEngines engines = Engines(*ref);
  KxReceivedPacket reply;
  if (!engines.Exchange(kDefaultHead, kCmdProgramControl, kProgramBegin, nullptr, 0,
                        kFlashTiming, &reply))
    return 0;
  if (!engines.Write(kDefaultHead, kCmdProgramData, 0, data, length, kProgramPacketSize, 1,
                     kFlashTiming, {cancel, progress, context}))
    return 0;
  // The program is in place; a lost end acknowledgement changes nothing.
  engines.Exchange(kDefaultHead, kCmdProgramControl, kProgramEnd, nullptr, 0, kFlashTiming,
                   &reply);
  return 1;
}

MV_API int MV_Proto_UpdateProgramFromFile(MV_HANDLE handle, const char *path, int *cancel,
                                          MV_ProgressCallback progress, void *context) {
  if (path == nullptr) return 0;
  std::FILE *file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  std::vector<uint8_t> program;
  // A 64 KiB buffer on the stack, used for each fread.
  uint8_t chunk[65536];
  size_t n;
  // Reading stops once the program grows past UINT_MAX. readWhole is then false, so an oversized
  // file fails rather than being cut to a size that fits unsigned int.
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) != 0 && program.size() <= UINT_MAX)
    program.insert(program.end(), chunk, chunk + n);
  const bool readWhole = std::ferror(file) == 0 && program.size() <= UINT_MAX;
  std::fclose(file);
  // A read error or an empty file also returns 0, without touching the handle.
  if (!readWhole || program.empty()) return 0;
  return MV_Proto_UpdateProgramFromData(handle, program.data(),
                                        static_cast<unsigned int>(program.size()), cancel,
                                        progress, context);
}

MV_API int MV_Proto_SetBluetoothNameAndPassword(MV_HANDLE handle, const char *name,
                                                const char *password) {
  return SendNamePair(handle, kCmdSetBluetoothName, name, password);
}

MV_API int MV_Proto_SetSystemNameAndSerialNumber(MV_HANDLE handle, const char *systemName,
                                                 const char *serialNumber) {
  return SendNamePair(handle, kCmdSetSystemName, systemName, serialNumber);
}

MV_API int MV_Proto_SetPTPBasicParameters(MV_HANDLE handle, int p1, int p2, int p3, int p4,
                                          int p5, int p6, int p7, int p8, int p9) {
  // Bytes 0-3 hold p1 high byte first, unlike the rest. Bytes 4-7 hold the low bytes of p2-p5, and
  // bytes 8-15 hold p6-p9 as 16-bit little-endian. For example, p1 = 0x01020304 gives 01 02 03 04.
  std::vector<uint8_t> block(16);
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(static_cast<uint32_t>(p1) >> (24 - 8 * i));
  block[4] = static_cast<uint8_t>(p2);
  block[5] = static_cast<uint8_t>(p3);
  block[6] = static_cast<uint8_t>(p4);
  block[7] = static_cast<uint8_t>(p5);
  PutLittleEndian16(&block[8], p6);
  PutLittleEndian16(&block[10], p7);
  PutLittleEndian16(&block[12], p8);
  PutLittleEndian16(&block[14], p9);
  return SendWithoutReply(handle, kCmdSetBasicParameters, block);
}

MV_API int MV_Proto_SetComBaudrate(MV_HANDLE handle, int baudrate) {
  // The local side only, exactly as the port export does it.
  return MV_Port_SetComBaudrate(handle, baudrate);
}

MV_API int MV_Proto_StopAtBootBySenda(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  KxSdkHandle &h = *ref;
  KxIO &port = *h.Port();
  // Queued bytes are dropped first, so an old probe echo cannot end the loop.
  h.receiveQueue.Clear();
  // No limit of its own: clearing the work-enabled flag or closing the
  // port ends it.
  while (h.proto.CanWork(port)) {
    // A read happens only when a byte is already queued, so a silent loader does not delay probing
    // by the full read time-out. A byte other than the probe is consumed and ignored.
    if (h.receiveQueue.Available() >= 1) {
      uint8_t byte = 0;
      const int32_t n = h.receiveQueue.Take(&byte, 1, kBootProbeReadTimeout, nullptr,
                                            [&port] { return port.IsOpened(); });
      if (n == 1 && byte == kBootProbe) return 1;
    }
    // Each round sends one probe byte and then pauses for the interval. The function returns 0
    // only after CanWork fails.
    port.Write(&kBootProbe, 1, kNoReplyWriteTimeout);
    h.proto.Pause(port, kBootProbeIntervalMs);
  }
  return 0;
}

}  // extern "C"
