/*
 * Converts text bytes to code points with a single iconv converter to UTF-32LE. In single-byte
 * mode each byte is its own code point. In multi-byte mode bytes collect in pending_ until iconv
 * produces one whole character, and a byte that starts none is dropped.
 */
#include "paper_text.h"

#include <cerrno>

namespace mvsim {

namespace {

constexpr const char *kEncodings[] = {"GBK", "UTF-8", nullptr, "BIG5", "SHIFT-JIS", "EUC-KR"};
// The longest character of the five encodings (UTF-8).
constexpr size_t kLongestCharacter = 4;

}  // namespace

// Starts on GBK with multi-byte mode off.
TextDecoder::TextDecoder() { set_encoding(0); }

TextDecoder::~TextDecoder() {
  if (iconv_ != reinterpret_cast<iconv_t>(-1)) iconv_close(iconv_);
}

void TextDecoder::set_multi_byte(bool on) {
  multi_byte_ = on;
  pending_.clear();
}

bool TextDecoder::set_encoding(uint8_t n) {
  if (n >= std::size(kEncodings) || !kEncodings[n]) return false;
  const iconv_t next = iconv_open("UTF-32LE", kEncodings[n]);
  if (next == reinterpret_cast<iconv_t>(-1)) return false;
  if (iconv_ != reinterpret_cast<iconv_t>(-1)) iconv_close(iconv_);
  iconv_ = next;
  pending_.clear();
  return true;
}

std::optional<char32_t> TextDecoder::feed(uint8_t byte) {
  // Outside multi-byte mode the byte value is the code point, so B0 gives U+00B0.
  if (!multi_byte_ || (pending_.empty() && byte < 0x80)) return byte;
  pending_.push_back(byte);
  return convert();
}

std::optional<char32_t> TextDecoder::convert() {
  // Resets the shift state before converting the whole pending sequence again.
  iconv(iconv_, nullptr, nullptr, nullptr, nullptr);
  char *in = reinterpret_cast<char *>(pending_.data());
  size_t in_left = pending_.size();
  uint8_t out_bytes[4];
  char *out = reinterpret_cast<char *>(out_bytes);
  size_t out_left = sizeof out_bytes;
  const size_t done = iconv(iconv_, &in, &in_left, &out, &out_left);
  // An incomplete sequence waits for more bytes, but only up to four bytes.
  if (done == static_cast<size_t>(-1) && errno == EINVAL && pending_.size() < kLongestCharacter)
    return std::nullopt;
  // A full four-byte buffer means exactly one character was produced.
  if (out_left == 0) {
    pending_.clear();
    return static_cast<char32_t>(out_bytes[0] | out_bytes[1] << 8 | out_bytes[2] << 16 |
                                 static_cast<uint32_t>(out_bytes[3]) << 24);
  }
  // Not the start of a character: drop its first byte and read on.
  const Bytes rest(pending_.begin() + 1, pending_.end());
  pending_.clear();
  std::optional<char32_t> last;
  // Replays the remaining bytes, so a later lead byte or ASCII byte is read afresh; only the last
  // character completed is returned.
  for (uint8_t b : rest)
    if (auto c = feed(b)) last = c;
  return last;
}

}  // namespace mvsim
