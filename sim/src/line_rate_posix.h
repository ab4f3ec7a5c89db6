// Arbitrary line rates through termios2. Kept apart because the kernel's
// termios header cannot share a file with the C library's.
#pragma once

#include <cstdint>

namespace mvsim {

bool set_line_rate(int fd, uint32_t baud);

}  // namespace mvsim
