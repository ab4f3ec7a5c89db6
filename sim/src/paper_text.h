// Bytes of text to characters: single-byte mode reads Latin-1, multi-byte
// mode the encoding chosen with ESC 9 n, through iconv.
#pragma once

#include "packet.h"

#include <iconv.h>

#include <optional>

namespace mvsim {

class TextDecoder {
 public:
  TextDecoder();
  ~TextDecoder();
  TextDecoder(const TextDecoder &) = delete;
  TextDecoder &operator=(const TextDecoder &) = delete;

  void set_multi_byte(bool on);
  // ESC 9 n: 0 GBK, 1 UTF-8, 3 BIG5, 4 SHIFT-JIS, 5 EUC-KR; false for any
  // other n, which keeps the encoding.
  bool set_encoding(uint8_t n);
  // A character once its last byte came; bytes no character begins with
  // are dropped.
  std::optional<char32_t> feed(uint8_t byte);

 private:
  std::optional<char32_t> convert();

  bool multi_byte_ = false;
  iconv_t iconv_ = reinterpret_cast<iconv_t>(-1);
  Bytes pending_;
};

}  // namespace mvsim
