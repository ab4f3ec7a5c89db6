#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace morvane::testing_support {

using Bytes = std::vector<uint8_t>;

// The bytes of text, without a terminating zero.
std::vector<uint8_t> Text(const std::string &text);

// The parts one after another.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts);

// Bytes that differ from their neighbours and never repeat in blocks, so a
// byte lost, doubled or moved by any distance shows; seeds give different
// streams.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1);

}  // namespace morvane::testing_support
