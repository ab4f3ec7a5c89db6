// The N32G020 boot loader's serial download: the version query, the image
// in 128-byte pieces of 512-byte pages from flash address 0x10000, the
// download flag and the reset.
#pragma once

#include "IspMessages.h"

#include <morvane.h>

#include <cstddef>
#include <cstdint>

namespace isp {

// True when every piece, the flag and the reset were accepted. Messages go
// to progress with context; the port is left open.
bool downloadN32g020(MV_HANDLE handle, const uint8_t *image, size_t length, CancelFlag cancel,
                     MessageCallback progress, const void *context, StepCallback step = nullptr);

}  // namespace isp
