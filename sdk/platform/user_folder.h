#pragma once
#include <string>

namespace morvane {

// The SDK's per-user folder, $XDG_CACHE_HOME/morvane (else
// $HOME/.cache/morvane), created with mode 0700 when missing. Empty when it
// cannot be found or made, or when it is not a directory of this user.
std::string UserSettingsFolder();

// "morvane.ini" in that folder, created empty when missing; empty when there
// is no folder.
std::string UserSettingsFile();

}  // namespace morvane
