// An N32G020 board's way into its boot loader: its application firmware,
// at 9600 baud, is asked for the communication test until it answers, then
// told to jump; the boot loader then listens at 115200 baud.
#pragma once

#include "IspMessages.h"

#include <morvane.h>

#include <cstdint>
#include <vector>

namespace isp {

// The two update packets the application firmware understands, head 0xFF:
// the communication test (0x0020, "DEVICE??") and the jump (0x0062,
// "Jump to Nation boot").
std::vector<uint8_t> n32g020CommunicationTestPacket();
std::vector<uint8_t> n32g020JumpPacket();

// True once the boot loader answered at 115200 baud, at which the port is
// left. Keeps asking while the handle's work-enabled flag is set and the
// port open: clearing the flag (Cancel) ends it with false.
bool enterN32g020Boot(MV_HANDLE handle, MessageCallback progress, const void *context);

}  // namespace isp
