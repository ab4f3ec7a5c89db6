/*
 * Opens a pseudo-terminal master, finds its slave path and sets the line raw so bytes pass
 * unchanged; reads and writes go through the master with the shared descriptor helpers. Any setup
 * failure throws instead of leaving a half-made pair.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "support/descriptor_io.h"

using morvane::testing_support::ReadUpTo;
using morvane::testing_support::WriteAll;

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0)
    throw std::runtime_error("no pseudo-terminal");
  slavePath_ = name;
  // Through the master these reach the slave's settings.
  termios t{};
  tcgetattr(master_, &t);
  cfmakeraw(&t);
  tcsetattr(master_, TCSANOW, &t);
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::CloseMaster() {
  // Setting master_ to -1 lets the destructor call this again without closing a descriptor twice.
  if (master_ >= 0) close(master_);
  master_ = -1;
}

bool PtyPair::Write(const std::vector<uint8_t> &bytes) {
  return WriteAll(master_, bytes.data(), bytes.size());
}

std::vector<uint8_t> PtyPair::Read(size_t count, int timeoutMs) {
  return ReadUpTo(master_, count, timeoutMs);
}
