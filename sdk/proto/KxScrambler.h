#pragma once
#include <cstdint>

namespace morvane {

// The byte every data byte is XORed with for this key.
uint8_t ScramblerCheckValue(uint16_t key);

}  // namespace morvane
