#pragma once
#include "io/KxThreadIO.h"

namespace morvane {

// A parallel printer port: write-only, no receive thread, every read fails.
class KxLptIO : public virtual KxThreadIO {};

}  // namespace morvane
