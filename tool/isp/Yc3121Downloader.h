// The YC3121 boot loader's serial download: a burst of 0x99 until the chip
// answers, then framed steps: 2 opens, 3 announces the image, 4 carries it
// in chunks of at most 1 KiB, and the chip ends with step 5 by itself.
#pragma once

#include "IspMessages.h"

#include <morvane.h>

#include <cstddef>
#include <cstdint>

namespace isp {

// True when the chip confirmed the whole image. Messages go to progress
// with context; the port is left open.
bool downloadYc3121(MV_HANDLE handle, const uint8_t *image, size_t length, CancelFlag cancel,
                    MessageCallback progress, const void *context, StepCallback step = nullptr);

}  // namespace isp
