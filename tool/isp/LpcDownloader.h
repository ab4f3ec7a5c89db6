// The LPC boot loaders' serial in-system programming: synchronise, identify
// the part, unlock, prepare and erase the flash, then for every 1 KiB of the
// image write it into RAM as uuencoded lines and copy it to flash; finally
// start the new code.
#pragma once

#include "IspMessages.h"

#include <morvane.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace isp {

// Bytes of one RAM write and its one data line.
constexpr size_t kLpcLineBytes = 36;

// The data line for kLpcLineBytes bytes, sent in one write: its length
// character ("D"), the bytes uuencoded, then their decimal sum on a line of
// its own.
std::string lpcDataLine(const uint8_t *bytes);

// True when the image was written and the start command sent. Messages go
// to progress with context; the port is left open.
bool downloadLpc(MV_HANDLE handle, const uint8_t *image, size_t length, CancelFlag cancel,
                 MessageCallback progress, const void *context, StepCallback step = nullptr);

}  // namespace isp
