// Arbitrary line rates through termios2. Kept apart because the kernel's
// termios header cannot share a file with the C library's.
#pragma once

#include <cstdint>

namespace mvsim {

bool set_line_rate(int fd, uint32_t baud);

// What a pseudo-terminal's master reads is the slave's setting: the line
// as the host set it up.
struct LineSettings {
  uint32_t baud = 0;
  int stop_bits = 1;
};
bool read_line_settings(int fd, LineSettings &settings);

}  // namespace mvsim
