/*
 * Sets and reads a descriptor's line settings through termios2, which holds a numeric rate instead
 * of a fixed speed code.
 */
#include "links/line_rate_posix.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace mvsim {

bool set_line_rate(int fd, uint32_t baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  // Both speed codes, output and input, become BOTHER, so c_ospeed and c_ispeed take effect.
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

bool read_line_settings(int fd, LineSettings &settings) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  settings.baud = tio.c_ospeed;
  settings.stop_bits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
  return true;
}

}  // namespace mvsim
