// The byte string every part of the simulator passes around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvsim {

using Bytes = std::vector<uint8_t>;

}  // namespace mvsim
