#pragma once
#include <cstdlib>

namespace morvane::testing_support {

// Debug lines are part of what the tests check: switch the channel on
// before anything reads the environment.
inline const bool kDebugChannelOn = (setenv("MORVANE_DEBUG", "1", 1), true);

}  // namespace morvane::testing_support
