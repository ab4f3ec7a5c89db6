// The update protocol as the tool's jobs speak it: command codes, fixed
// texts and sizes.
#pragma once

#include <cstdint>

namespace KxProtocol {

// Head bytes of the tool's packets and of the device's replies to them.
constexpr uint8_t kHead = 0xFF;
constexpr uint8_t kReplyHead = 0xFE;
constexpr uint8_t kAlternateHead = 0xAF;
constexpr uint8_t kAlternateReplyHead = 0xAE;

// Command codes.
constexpr uint16_t kIdentify = 0x0020;         // data kIdentifyQuery; replies the device text
constexpr uint16_t kChangeBaudrate = 0x002B;   // parameter: the new rate
constexpr uint16_t kReadFlash = 0x002C;        // parameter: the address
constexpr uint16_t kWriteFlash = 0x002D;       // parameter: the address
constexpr uint16_t kProgramData = 0x002E;      // parameter: the offset in the program
constexpr uint16_t kProgramBeginEnd = 0x002F;  // parameter 0 begins, kProgramEnd ends
constexpr uint16_t kClearParameters = 0x00FD;
// Board files, each at its parameter as a flash address.
constexpr uint16_t kWriteInternalFont = 0x003D;
constexpr uint16_t kWriteConfiguration = 0x00AD;
constexpr uint16_t kWriteExtraData = 0x00BD;
constexpr uint16_t kWriteFonts = 0x00ED;

constexpr uint32_t kProgramEnd = 0xFFFFFFFF;

// The identification request's data: 8 bytes, no terminator.
constexpr char kIdentifyQuery[] = "DEVICE??";
// The device text may end in "PaketSize:<n>" (spelled so by the devices),
// the packet size its USB side takes.
constexpr char kPacketSizeKey[] = "PaketSize:";

// Replies (the device text, acknowledgements) fit in 300 bytes.
constexpr uint32_t kReplyBufferSize = 300;
// A read request fetches 256 bytes; a window holds one per packet.
constexpr uint32_t kReadPacketSize = 256;
// The front ends' packet size: only this one gives way to the device's own.
constexpr uint32_t kDefaultPacketSize = 256;
// The sizes a sending packet may have: it travels in 16 bits, and the front
// ends go no lower than their default.
constexpr uint32_t kMinPacketSize = 256;
constexpr uint32_t kMaxPacketSize = 65535;

}  // namespace KxProtocol
