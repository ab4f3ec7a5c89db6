#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace morvane {

// Control codes that open the printer commands.
constexpr uint8_t kDc2 = 0x12;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFs = 0x1C;
constexpr uint8_t kSub = 0x1A;  // opens every label drawing command
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kUs = 0x1F;

// A caller's integer cut to a parameter field: the meaning of the value is
// the printer's, so it is never checked, only truncated.
constexpr uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }
constexpr uint8_t Low(int value) { return Byte(value); }
constexpr uint8_t High(int value) { return Byte(value >> 8); }
// A sum of a caller's integers as a 16-bit field holds it: the low 16 bits
// of the whole sum, which no int overflow may spoil.
constexpr int Sum16(int a, int b, int c = 0) {
  return static_cast<uint16_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) +
                               static_cast<uint32_t>(c));
}

// Builds one command of variable length. Caller parameters are cut to their
// fields; a count field (the length of data that follows) that cannot hold
// its count spoils the command instead, since the printer would take the
// rest of the data for commands.
class KxCommandBuilder {
 public:
  explicit KxCommandBuilder(size_t reserve = 0) { Reserve(reserve); }
  void Reserve(size_t count) { bytes_.reserve(count); }

  KxCommandBuilder &Bytes(std::initializer_list<uint8_t> bytes);
  KxCommandBuilder &Data(const void *data, size_t count);
  KxCommandBuilder &Zeros(size_t count);
  // Parameters, cut to the field.
  KxCommandBuilder &Le16(int value);
  KxCommandBuilder &Be16(int value);
  // Counts, which must fit the field.
  KxCommandBuilder &Count8(size_t count);
  KxCommandBuilder &CountLe16(size_t count);
  KxCommandBuilder &CountBe16(size_t count);
  KxCommandBuilder &CountLe32(size_t count);

  // Hands the command over; false when a count did not fit its field.
  bool Take(std::vector<uint8_t> &out);

 private:
  bool Fits(size_t count, size_t limit);

  std::vector<uint8_t> bytes_;
  bool spoilt_ = false;
};

}  // namespace morvane
