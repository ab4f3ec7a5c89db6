// A pseudo-terminal that plays a device's serial port: the host opens the
// slave path, the simulator keeps the master.
#pragma once

#include "core/posix_io.h"

#include <string>

namespace mvsim {

// A non-blocking master whose line starts raw: no echo, no line-end
// translation, no control characters eaten. An invalid descriptor with a
// message on failure.
UniqueFd open_raw_pty(std::string &slave_path, std::string *error);

}  // namespace mvsim
