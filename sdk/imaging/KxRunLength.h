#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

// One raster row as (value, count) pairs behind a byte giving their length,
// or, when the pairs would not be shorter than the row or their length does
// not fit that byte, a 0 byte and the row as it is. A run longer than 255
// bytes becomes several pairs of at most 255.
std::vector<uint8_t> EncodeRunLengthRow(const uint8_t *row, size_t length);

}  // namespace morvane
