/*
 * Opens a pseudo-terminal, puts it in raw mode and gives tests a full write and a time-limited
 * read on the master side, while the code under test opens slavePath_. CloseMaster sets master_ to
 * -1, so the destructor's call afterwards closes nothing.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  // The checks short-circuit, so a failed posix_openpt skips the other calls; any failing step
  // throws.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0)
    throw std::runtime_error("no pseudo-terminal");
  slavePath_ = name;
  // Through the master these reach the slave's settings.
  termios t{};
  tcgetattr(master_, &t);
  // cfmakeraw turns off echo, line buffering and CR/LF translation, so bytes pass through
  // unchanged in both directions.
  cfmakeraw(&t);
  tcsetattr(master_, TCSANOW, &t);
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

bool PtyPair::Write(const std::vector<uint8_t> &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    // A write of zero or an error gives false; whatever was already written stays written.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::vector<uint8_t> PtyPair::Read(size_t count, int timeoutMs) {
  std::vector<uint8_t> bytes;
  while (bytes.size() < count) {
    pollfd p{master_, POLLIN, 0};
    // Each wait gets the full timeoutMs, so bytes arriving slowly can stretch the total; a
    // time-out, error or hang-up returns what came so far, possibly fewer than count.
    if (poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) break;
    uint8_t chunk[4096];
    // Reading no more than is still missing leaves any later bytes in the terminal for the next
    // call.
    const ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}
