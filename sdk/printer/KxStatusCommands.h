#pragma once
#include <cstddef>
#include <cstdint>

namespace morvane {

// The bytes of the status family: printer-management commands, the
// queries and their replies, and the open handshake's challenge.

// Clears the printer's buffer; every attempt of the open handshake begins
// with it.
constexpr uint8_t kClearBufferCommand[] = {0x10, 0x05, 0xFF, 0x01, 0x02};

// Clears a printer error: 10 05 01 and 61 zero bytes, written at once.
constexpr int kClearErrorSize = 64;
void BuildClearError(uint8_t out[kClearErrorSize]);

// The four real-time status queries (10 04 n, n = 1 to 4) in one write;
// the printer answers each with one byte.
constexpr uint8_t kRealTimeStatusQuery[] = {0x10, 0x04, 0x01, 0x10, 0x04, 0x02,
                                            0x10, 0x04, 0x03, 0x10, 0x04, 0x04};
constexpr int kRealTimeStatusBytes = 4;
// The printer status alone (n = 1).
constexpr uint8_t kPrinterStatusQuery[] = {0x10, 0x04, 0x01};
// A printer status byte has bits 1 and 4 set and bit 0 clear; bit 3 set
// means the printer is offline.
constexpr bool IsPrinterStatusByte(uint8_t b) { return (b & 0x13) == 0x12; }
constexpr bool IsOffline(uint8_t b) { return (b & 0x08) != 0; }

// The print-result query: 1D 28 48 06 00 30 30 and the process ID, 32-bit
// little-endian. The printer answers once everything before it is done.
constexpr int kPrintResultQuerySize = 11;
void BuildPrintResultQuery(uint32_t processId, uint8_t out[kPrintResultQuerySize]);
// The answer: 37, then 22, the process ID (four bytes, little-endian) and
// one byte more.
constexpr uint8_t kPrintResultReplyStart = 0x37;
constexpr int kPrintResultReplyRest = 6;
bool IsPrintResultReply(const uint8_t rest[kPrintResultReplyRest], uint32_t processId);

// The open handshake's challenge: 1F 28 63 0A 00 1B 40 r0 r1 k 00 r2 r3 1B 40,
// k naming the kind of port it travels on.
constexpr int kChallengeBytes = 4;
constexpr int kChallengeSize = 15;
void BuildChallenge(const uint8_t r[kChallengeBytes], uint8_t portGroup,
                    uint8_t out[kChallengeSize]);
// What the printer must answer: CRC-16/CCITT-FALSE of r0 r1 r2 r3.
uint16_t DeviceCheckAnswer(const uint8_t r[kChallengeBytes]);
// Initial value 0xFFFF, polynomial 0x1021, most significant bit first, no
// final XOR.
uint16_t Crc16CcittFalse(const uint8_t *bytes, size_t count);

// Label position adjustment, 1F 28 4C 04 00 53 B A X: a and b in
// millimetres become dots (r3 dots a millimetre, truncated), X the XOR of
// 53, B and A.
constexpr int kLabelAdjustmentSize = 9;
void BuildLabelAdjustment(uint8_t r3, double a, double b, uint8_t out[kLabelAdjustmentSize]);

}  // namespace morvane
