/*
 * Maps ESC t code-page numbers to the encoding names iconv uses, and maps ESC R character-set
 * numbers to the characters each set places at twelve fixed ASCII positions. Both lookups search
 * fixed static tables in order. An unknown code page gives nullptr, and an unknown character set
 * gives false. national_character returns nothing when either the set number or the byte is
 * unknown, so a byte is replaced only where the table lists it.
 */
#include "paper/paper_charsets.h"

#include <algorithm>
#include <iterator>

namespace mvsim {

namespace {

// A printer number paired with an encoding name; numbers missing from kCodePages, such as 1, have
// no encoding.
struct CodePage {
  uint8_t n;
  const char *encoding;
};

// The usual ESC/POS numbers, where iconv has the table under a clear name.
constexpr CodePage kCodePages[] = {
    {0, "CP437"},        {2, "CP850"},   {3, "CP860"},   {4, "CP863"},       {5, "CP865"},
    {11, "CP851"},       {13, "CP857"},  {14, "CP737"},  {15, "ISO-8859-7"}, {16, "CP1252"},
    {17, "CP866"},       {18, "CP852"},  {19, "CP858"},  {33, "CP775"},      {34, "CP855"},
    {35, "CP861"},       {36, "CP862"},  {37, "CP864"},  {38, "CP869"},      {39, "ISO-8859-2"},
    {40, "ISO-8859-15"}, {44, "CP1125"}, {45, "CP1250"}, {46, "CP1251"},     {47, "CP1253"},
    {48, "CP1254"},      {49, "CP1255"}, {50, "CP1256"}, {51, "CP1257"},     {52, "CP1258"},
    {53, "RK1048"},
};

// The positions a character set replaces, in the order of the rows below.
constexpr uint8_t kPositions[] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D,
                                  0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

// at[i] is the character the set places at kPositions[i], so each row below must list its
// characters in the same order as kPositions.
struct CharacterSet {
  uint8_t n;
  char32_t at[std::size(kPositions)];
};

// Set 0 repeats plain ASCII, so a lookup under it returns the byte's own character; numbers
// missing from the table, such as 14, are unknown sets.
constexpr CharacterSet kCharacterSets[] = {
    {0, {U'#', U'$', U'@', U'[', U'\\', U']', U'^', U'`', U'{', U'|', U'}', U'~'}},  // USA
    {1, {U'#', U'$', U'à', U'°', U'ç', U'§', U'^', U'`', U'é', U'ù', U'è', U'¨'}},   // France
    {2, {U'#', U'$', U'§', U'Ä', U'Ö', U'Ü', U'^', U'`', U'ä', U'ö', U'ü', U'ß'}},   // Germany
    {3, {U'£', U'$', U'@', U'[', U'\\', U']', U'^', U'`', U'{', U'|', U'}', U'~'}},  // UK
    {4, {U'#', U'$', U'@', U'Æ', U'Ø', U'Å', U'^', U'`', U'æ', U'ø', U'å', U'~'}},   // Denmark I
    {5, {U'#', U'¤', U'É', U'Ä', U'Ö', U'Å', U'Ü', U'é', U'ä', U'ö', U'å', U'ü'}},   // Sweden
    {6, {U'#', U'$', U'@', U'°', U'\\', U'é', U'^', U'ù', U'à', U'ò', U'è', U'ì'}},  // Italy
    {7, {U'₧', U'$', U'@', U'¡', U'Ñ', U'¿', U'^', U'`', U'¨', U'ñ', U'}', U'~'}},   // Spain I
    {8, {U'#', U'$', U'@', U'[', U'¥', U']', U'^', U'`', U'{', U'|', U'}', U'~'}},   // Japan
    {9, {U'#', U'¤', U'É', U'Æ', U'Ø', U'Å', U'Ü', U'é', U'æ', U'ø', U'å', U'ü'}},   // Norway
    {10, {U'#', U'$', U'É', U'Æ', U'Ø', U'Å', U'Ü', U'é', U'æ', U'ø', U'å', U'ü'}},  // Denmark II
    {11, {U'#', U'$', U'á', U'¡', U'Ñ', U'¿', U'é', U'`', U'í', U'ñ', U'ó', U'ú'}},  // Spain II
    {12,
     {U'#', U'$', U'á', U'¡', U'Ñ', U'¿', U'é', U'ü', U'í', U'ñ', U'ó', U'ú'}},  // Latin America
    {13, {U'#', U'$', U'@', U'[', U'₩', U']', U'^', U'`', U'{', U'|', U'}', U'~'}},   // Korea
    {15, {U'#', U'¥', U'@', U'[', U'\\', U']', U'^', U'`', U'{', U'|', U'}', U'~'}},  // China
};

// A linear search that returns a pointer into the static table, so the pointer stays valid for the
// whole run, or nullptr when n is not listed.
const CharacterSet *find_set(uint8_t n) {
  const auto found = std::find_if(std::begin(kCharacterSets), std::end(kCharacterSets),
                                  [n](const CharacterSet &s) { return s.n == n; });
  return found == std::end(kCharacterSets) ? nullptr : found;
}

}  // namespace

const char *code_page_encoding(uint8_t n) {
  const auto found = std::find_if(std::begin(kCodePages), std::end(kCodePages),
                                  [n](const CodePage &p) { return p.n == n; });
  return found == std::end(kCodePages) ? nullptr : found->encoding;
}

bool has_character_set(uint8_t n) { return find_set(n) != nullptr; }

std::optional<char32_t> national_character(uint8_t set, uint8_t byte) {
  const CharacterSet *s = find_set(set);
  // The byte's index in kPositions selects the column; for example, set 2 with byte 0x5B gives
  // index 3 and so U'Ä'.
  const uint8_t *position = std::find(std::begin(kPositions), std::end(kPositions), byte);
  // A byte outside the twelve positions, such as 0x41, gives nothing even for a known set.
  if (!s || position == std::end(kPositions)) return std::nullopt;
  return s->at[position - std::begin(kPositions)];
}

}  // namespace mvsim
