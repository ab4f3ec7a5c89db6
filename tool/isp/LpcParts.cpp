/*
 * Holds the family table, the part table mapping each "J" identifier to a family index, and the
 * vector checksum. findLpcFamily returns a pointer into the static family table, valid for the
 * whole program. placeVectorChecksum sums the first eight little-endian words, leaving out the
 * checksum slot, and stores the negated sum there.
 */
#include "LpcParts.h"

#include <iterator>

namespace isp {

namespace {

// kParts holds an index into this table, and each entry's number equals its position.
constexpr LpcFamily kFamilies[] = {
    {0, 7, 0x10000200, 0, 'T'},   {1, 13, 0x10000200, 512, 'T'}, {2, 7, 0x10000400, 512, 'T'},
    {3, 15, 0x10000200, 0, 'T'},  {4, 17, 0x10000200, 0, 'T'},   {5, 29, 0x10000200, 0, 'T'},
    {6, 21, 0x10000200, 0, 'T'},  {7, 7, 0x40000200, 0, 'A'},    {8, 14, 0x40000200, 0, 'A'},
    {9, 27, 0x40000200, 0, 'A'},  {10, 4, 0x1000A000, 0, 'T'},   {11, 31, 0x10000300, 0, 'T'},
    {12, 29, 0x10000200, 0, 'T'},
};

struct Part {
  uint32_t id;
  int family;
};

// Searched in this order, as listed by family.
constexpr Part kParts[] = {
    {0x0444502B, 0},  {0x2540902B, 0},  {0x0444102B, 0},  {0x2540102B, 0},  {0x00040040, 0},
    {0x00040042, 0},  {0x00040060, 0},  {0x00040070, 1},  {0x0998802B, 2},  {0x2998802B, 2},
    {0x25001121, 3},  {0x26011922, 4},  {0x25011722, 4},  {0x25013F37, 5},  {0x26013F33, 6},
    {0x27191F43, 6},  {0x0004FF11, 7},  {0x1600E823, 8},  {0x1600F925, 9},  {0x00008120, 10},
    {0x00008121, 10}, {0x00008122, 10}, {0x00008221, 11}, {0x00008222, 11}, {0x00008241, 11},
    {0x00008242, 11}, {0x27193F47, 12},
};

constexpr size_t kVectorWords = 8;

// A little-endian 32-bit word at offset.
uint32_t wordAt(const uint8_t *bytes, size_t offset) {
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
         uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}

}  // namespace

const LpcFamily *findLpcFamily(uint32_t partId) {
  // The first matching entry wins; an identifier in no entry, 0 included, gives null.
  for (const Part &part : kParts) {
    if (part.id == partId) return &kFamilies[part.family];
  }
  return nullptr;
}

size_t vectorChecksumOffset(const LpcFamily &family) { return family.startMode == 'A' ? 20 : 28; }

void placeVectorChecksum(uint8_t *vectors, const LpcFamily &family) {
  const size_t at = vectorChecksumOffset(family);
  uint32_t sum = 0;
  for (size_t word = 0; word < kVectorWords; ++word) {
    if (word * 4 != at) sum += wordAt(vectors, word * 4);
  }
  // Unsigned wrap-around makes all eight words sum to 0 modulo 2^32, e.g. a sum of 0x10 gives
  // 0xFFFFFFF0.
  const uint32_t checksum = 0u - sum;
  for (size_t i = 0; i < 4; ++i) vectors[at + i] = static_cast<uint8_t>(checksum >> (8 * i));
}

// Guards the table's size at compile time against entries added or dropped by mistake.
static_assert(std::size(kParts) == 27, "the part table holds 27 identifiers");

}  // namespace isp
