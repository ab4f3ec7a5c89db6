/*
 * Converts data into Code 39 character values 0 to 42. Variant 0 uses kCharacters directly.
 * Variants 1 and 2 go through a 128-entry table that spells each ASCII byte as one or two of those
 * characters, and variant 2 then adds a modulo-43 check value. The encoder wraps the values in the
 * "*" pattern, index 43. The Code 93 validator also uses Code39CharacterValue and Code39FullAscii.
 */
#include "imaging/KxBarcodeCode39.h"

#include <cstring>

namespace morvane {

namespace {

constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

constexpr int kCharacterCount = 43;
// "*" has no data value; it is the extra last entry of kPatterns, used for start and stop.
constexpr uint8_t kStartStop = 43;

// Bar, space, bar, ... of each character, wide = 3 modules, then the narrow
// space between characters; the last entry is "*".
const char *const kPatterns[44] = {
    "1113313111", "3113111131", "1133111131", "3133111111", "1113311131", "3113311111",
    "1133311111", "1113113131", "3113113111", "1133113111", "3111131131", "1131131131",
    "3131131111", "1111331131", "3111331111", "1131331111", "1111133131", "3111133111",
    "1131133111", "1111333111", "3111111331", "1131111331", "3131111311", "1111311331",
    "3111311311", "1131311311", "1111113331", "3111113311", "1131113311", "1111313311",
    "3311111131", "1331111131", "3331111111", "1311311131", "3311311111", "1331311111",
    "1311113131", "3311113111", "1331113111", "1313131111", "1313111311", "1311131311",
    "1113131311", "1311313111"};

// Every entry is made only of characters in kCharacters, so converting its characters never yields
// -1; 'a' (0x61) is "+A", values 41 and 10.
const char *const kFullAscii[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "-",  ".",  "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T"};

}  // namespace

int Code39CharacterValue(char c) {
  // The zero byte is tested first because strchr would find the string's own terminator.
  const char *found = c == '\0' ? nullptr : std::strchr(kCharacters, c);
  return found == nullptr ? -1 : static_cast<int>(found - kCharacters);
}

const char *Code39FullAscii(uint8_t byte) { return kFullAscii[byte]; }

bool ValidateCode39(std::string_view data, int variant, KxSymbolValues &values) {
  for (const char c : data) {
    const auto byte = static_cast<uint8_t>(c);
    if (variant == 0) {
      const int value = Code39CharacterValue(c);
      if (value < 0) return Reject("%s is not a Code 39 character", ShownByte(c).c_str());
      values.push_back(static_cast<uint8_t>(value));
      continue;
    }
    // Keeps the byte inside the 128 entries of kFullAscii.
    if (byte > 0x7F) return Reject("%s is not ASCII", ShownByte(c).c_str());
    for (const char *s = kFullAscii[byte]; *s != '\0'; ++s)
      values.push_back(static_cast<uint8_t>(Code39CharacterValue(*s)));
  }
  // A maximum weight of 1 makes every weight 1, so the check is the plain sum modulo 43: "AB"
  // gives 10 + 11 = 21, the character 'L'.
  if (variant == 2) AppendWeightedCheck(values, 1, kCharacterCount);
  return true;
}

void EncodeCode39(const KxSymbolValues &values, KxBarRow &row) {
  row.Add(kPatterns[kStartStop]);
  for (const uint8_t v : values) row.Add(kPatterns[v]);
  row.Add(kPatterns[kStartStop]);
}

}  // namespace morvane
