/*
 * Turns printer text bytes into Unicode code points through two iconv converters to UTF-32LE: one
 * for the multi-byte encoding picked by number, and one for the single-byte code page. In
 * single-byte mode, bytes from 0x80 go through the code page and lower bytes through the national
 * character set. In multi-byte mode, bytes gather in pending_ until iconv yields one whole
 * character. Changing the mode or the encoding drops any pending bytes.
 */
#include "paper/paper_text.h"

#include "paper/paper_charsets.h"

#include <cerrno>

namespace mvsim {

namespace {

// Indexed by the ESC 9 n number; the null at 2 makes that number fail.
constexpr const char *kEncodings[] = {"GBK", "UTF-8", nullptr, "BIG5", "SHIFT-JIS", "EUC-KR"};
// The longest character of the five encodings (UTF-8).
constexpr size_t kLongestCharacter = 4;
// iconv_open's failure value, also kept as the state of having no converter.
const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);
constexpr uint8_t kPc437 = 0, kUsa = 0;

// Replaces `open` by a converter from `encoding`, unless iconv has none.
bool reopen(iconv_t &open, const char *encoding) {
  // The new converter is opened before the old one is closed, so a failed open keeps the current
  // one.
  const iconv_t next = iconv_open("UTF-32LE", encoding);
  if (next == kClosed) return false;
  if (open != kClosed) iconv_close(open);
  open = next;
  return true;
}

// The first character of `bytes`: its code, or how iconv failed (errno).
std::optional<char32_t> first_character(iconv_t cd, Bytes &bytes) {
  // Resets the shift state, so no earlier conversion affects this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *in = reinterpret_cast<char *>(bytes.data());
  size_t in_left = bytes.size();
  uint8_t out_bytes[4];
  char *out = reinterpret_cast<char *>(out_bytes);
  size_t out_left = sizeof out_bytes;
  // Cleared so that the errno convert reads after a failure belongs to this call.
  errno = 0;
  iconv(cd, &in, &in_left, &out, &out_left);
  // The four-byte buffer holds exactly one UTF-32 code, so a full buffer means one character came
  // out. Invalid or incomplete input leaves it short.
  if (out_left != 0) return std::nullopt;
  return static_cast<char32_t>(out_bytes[0] | out_bytes[1] << 8 | out_bytes[2] << 16 |
                               static_cast<uint32_t>(out_bytes[3]) << 24);
}

}  // namespace

TextDecoder::TextDecoder() {
  set_encoding(0);
  set_code_page(kPc437);
}

TextDecoder::~TextDecoder() {
  if (iconv_ != kClosed) iconv_close(iconv_);
  if (code_page_ != kClosed) iconv_close(code_page_);
}

void TextDecoder::set_multi_byte(bool on) {
  multi_byte_ = on;
  pending_.clear();
}

bool TextDecoder::set_encoding(uint8_t n) {
  if (n >= std::size(kEncodings) || !kEncodings[n] || !reopen(iconv_, kEncodings[n])) return false;
  pending_.clear();
  return true;
}

bool TextDecoder::set_code_page(uint8_t n) {
  const char *encoding = code_page_encoding(n);
  if (encoding && reopen(code_page_, encoding)) return true;
  // An unknown page falls back to PC437; if even that fails to open, the old converter stays.
  reopen(code_page_, code_page_encoding(kPc437));
  return false;
}

bool TextDecoder::set_character_set(uint8_t n) {
  const bool known = has_character_set(n);
  character_set_ = known ? n : kUsa;
  return known;
}

std::optional<char32_t> TextDecoder::feed(uint8_t byte) {
  if (!multi_byte_) {
    if (byte >= 0x80) {
      Bytes one{byte};
      return first_character(code_page_, one);
    }
    return national_character(character_set_, byte).value_or(byte);
  }
  // ASCII passes straight through only between characters; inside a sequence it is taken as a
  // further byte.
  if (pending_.empty() && byte < 0x80) return byte;
  pending_.push_back(byte);
  return convert();
}

std::optional<char32_t> TextDecoder::convert() {
  if (const auto c = first_character(iconv_, pending_)) {
    pending_.clear();
    return c;
  }
  // EINVAL means the sequence is incomplete, so more bytes are awaited. A lone UTF-8 lead byte E4
  // waits, but four bytes that still make no character are treated as invalid.
  if (errno == EINVAL && pending_.size() < kLongestCharacter) return std::nullopt;
  // Not the start of a character: drop its first byte and read on.
  const Bytes rest(pending_.begin() + 1, pending_.end());
  pending_.clear();
  std::optional<char32_t> last;
  // Replays the bytes after the dropped one through feed, so ASCII among them passes and a later
  // lead byte starts afresh. Only the last character completed is returned.
  for (uint8_t b : rest)
    if (auto c = feed(b)) last = c;
  return last;
}

}  // namespace mvsim
