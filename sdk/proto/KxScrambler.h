#pragma once
#include <cstdint>

namespace morvane {

// The byte every data byte is XORed with for this key.
uint8_t ScramblerCheckValue(uint16_t key);

// A key drawn from a generator seeded with the current second.
uint16_t DrawScramblerKey();

}  // namespace morvane
