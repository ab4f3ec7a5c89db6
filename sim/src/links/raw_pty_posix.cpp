/*
 * Opens a pseudo-terminal pair in raw mode that ignores modem control lines. It returns the master
 * as non-blocking and close-on-exec, and fills slave_path. On failure it returns an empty UniqueFd
 * and, when error is given, sets it to a message with strerror(errno).
 */
#include "links/raw_pty_posix.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace mvsim {

UniqueFd open_raw_pty(std::string &slave_path, std::string *error) {
  termios tio{};
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, &tio, nullptr) != 0) {
    if (error) *error = std::string("openpty: ") + std::strerror(errno);
    return UniqueFd();
  }
  UniqueFd master_fd(master);
  // Only the master is returned; the host opens the slave by its path.
  const UniqueFd slave_fd(slave);
  char path[PATH_MAX] = {};
  if (ptsname_r(master, path, sizeof path) != 0 || !set_nonblocking(master) ||
      fcntl(master, F_SETFD, FD_CLOEXEC) != 0) {
    if (error) *error = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
    return UniqueFd();
  }
  slave_path = path;
  return master_fd;
}

}  // namespace mvsim
