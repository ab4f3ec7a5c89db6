/*
 * Turns KxComSettings into raw serial line settings through the kernel's termios2 ioctls, which
 * take any rate, and wraps other terminal ioctls. Compose is the one place settings become flags.
 * SerialLineCompose lays them over a zeroed termios2, SerialLineApply over the device's current
 * one, and Export copies termios2 into KxSerialLineFlags for callers that cannot include the
 * kernel header.
 */
#include "io/transports/serial_line_posix.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace morvane {

namespace {

constexpr cc_t kXon = 0x11, kXoff = 0x13;

void SetRate(termios2 *t, int32_t baudRate) {
  // Clearing CBAUD in both the output field and the shifted input field, then setting BOTHER,
  // makes the kernel take c_ispeed and c_ospeed as the rate (for example 250000) rather than a
  // table code.
  t->c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t->c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t->c_ispeed = static_cast<speed_t>(baudRate);
  t->c_ospeed = static_cast<speed_t>(baudRate);
}

bool CharacterSize(int32_t dataBits, tcflag_t *size) {
  switch (dataBits) {
    case 5: *size = CS5; return true;
    case 6: *size = CS6; return true;
    case 7: *size = CS7; return true;
    case 8: *size = CS8; return true;
    default: return false;  // 4 data bits: no termios form
  }
}

tcflag_t ParityFlags(int32_t parity) {
  switch (parity) {
    case 1: return PARENB | PARODD;
    case 2: return PARENB;
    // CMSPAR makes the parity bit fixed: with PARODD it is always 1 (mark), and without PARODD it
    // is always 0 (space).
    case 3: return PARENB | PARODD | CMSPAR;  // mark
    case 4: return PARENB | CMSPAR;           // space
    default: return 0;
  }
}

bool Compose(const KxComSettings &s, termios2 *t) {
  tcflag_t size = 0;
  if (s.baudRate <= 0 || !CharacterSize(s.dataBits, &size)) return false;
  const tcflag_t parity = ParityFlags(s.parity);
  // The input, output, local and control flags are assigned whole, so earlier settings such as
  // echo or newline mapping are cleared. Parity checking is on only with a parity; flowControl 1
  // gives XON/XOFF, and 2 gives RTS/CTS.
  t->c_iflag = (parity != 0 ? INPCK : 0) | (s.flowControl == 1 ? IXON : 0);
  t->c_oflag = 0;
  t->c_lflag = 0;
  t->c_cflag = CREAD | CLOCAL | size | parity | (s.stopBits != 0 ? CSTOPB : 0) |
               (s.flowControl == 2 ? CRTSCTS : 0);
  SetRate(t, s.baudRate);
  t->c_cc[VMIN] = 0;  // reads return at once with what is there
  t->c_cc[VTIME] = 0;
  t->c_cc[VSTART] = kXon;
  t->c_cc[VSTOP] = kXoff;
  return true;
}

void Export(const termios2 &t, KxSerialLineFlags *f) {
  f->iflag = t.c_iflag;
  f->oflag = t.c_oflag;
  f->lflag = t.c_lflag;
  f->cflag = t.c_cflag;
  f->ispeed = t.c_ispeed;
  f->ospeed = t.c_ospeed;
  f->vmin = t.c_cc[VMIN];
  f->vtime = t.c_cc[VTIME];
  f->vstart = t.c_cc[VSTART];
  f->vstop = t.c_cc[VSTOP];
}

}  // namespace

bool SerialLineCompose(const KxComSettings &settings, KxSerialLineFlags *flags) {
  termios2 t{};
  if (!Compose(settings, &t)) return false;
  Export(t, flags);
  return true;
}

bool SerialLineApply(int fd, const KxComSettings &settings) {
  termios2 t{};
  // Read first: the fields not composed (the line discipline) stay.
  return ioctl(fd, TCGETS2, &t) == 0 && Compose(settings, &t) && ioctl(fd, TCSETS2, &t) == 0;
}

bool SerialLineSetRate(int fd, int32_t baudRate) {
  termios2 t{};
  if (baudRate <= 0 || ioctl(fd, TCGETS2, &t) != 0) return false;
  SetRate(&t, baudRate);
  return ioctl(fd, TCSETS2, &t) == 0;
}

bool SerialLineFlagsOf(int fd, KxSerialLineFlags *flags) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  Export(t, flags);
  return true;
}

void SerialLineDropModemLines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIC, &lines);
}

bool SerialLineFlush(int fd) { return ioctl(fd, TCFLSH, TCIOFLUSH) == 0; }

bool SerialLineSetExclusive(int fd, bool exclusive) {
  return ioctl(fd, exclusive ? TIOCEXCL : TIOCNXCL) == 0;
}

bool SerialLineQueued(int fd, int32_t *count) {
  int n = 0;
  // count is written only when the query succeeds.
  if (ioctl(fd, TIOCINQ, &n) != 0) return false;
  *count = n;
  return true;
}

}  // namespace morvane
