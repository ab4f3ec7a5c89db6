// Bytes of text to characters through iconv: single-byte mode reads the code
// page chosen with ESC t n, its ASCII positions as the character set of
// ESC R n has them; multi-byte mode reads the encoding chosen with ESC 9 n.
#pragma once

#include "core/bytes.h"

#include <iconv.h>

#include <optional>

namespace mvsim {

class TextDecoder {
 public:
  TextDecoder();
  ~TextDecoder();
  TextDecoder(const TextDecoder &) = delete;
  TextDecoder &operator=(const TextDecoder &) = delete;

  bool multi_byte() const { return multi_byte_; }
  void set_multi_byte(bool on);
  // ESC 9 n: 0 GBK, 1 UTF-8, 3 BIG5, 4 SHIFT-JIS, 5 EUC-KR; false for any
  // other n, which keeps the encoding.
  bool set_encoding(uint8_t n);
  // ESC t n; false for a number without a table, which reads PC437.
  bool set_code_page(uint8_t n);
  // ESC R n; false for an unknown set, which reads USA.
  bool set_character_set(uint8_t n);
  // A character once its last byte came; bytes no character begins with
  // are dropped.
  std::optional<char32_t> feed(uint8_t byte);

 private:
  std::optional<char32_t> convert();

  bool multi_byte_ = false;
  iconv_t iconv_ = reinterpret_cast<iconv_t>(-1);
  iconv_t code_page_ = reinterpret_cast<iconv_t>(-1);
  uint8_t character_set_ = 0;
  Bytes pending_;
};

}  // namespace mvsim
