// The single-byte character tables a receipt printer switches between: ESC t
// code pages (the upper half) and ESC R international character sets (twelve
// ASCII positions).
#pragma once

#include <cstdint>
#include <optional>

namespace mvsim {

// iconv's name for code page n; nullptr when the printer knows none.
const char *code_page_encoding(uint8_t n);
bool has_character_set(uint8_t n);
// What character set n puts at an ASCII position it replaces.
std::optional<char32_t> national_character(uint8_t set, uint8_t byte);

}  // namespace mvsim
