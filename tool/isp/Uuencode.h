// Uuencoding as the LPC boot loaders read it: every three bytes become four
// characters carrying 6 bits each plus 32, where a value of 0 goes as '`'
// rather than as a space, which a line reader could drop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace isp {

// The characters for size bytes; a last group of fewer than three bytes is
// filled up with zeros.
std::string uuencode(const uint8_t *data, size_t size);

}  // namespace isp
