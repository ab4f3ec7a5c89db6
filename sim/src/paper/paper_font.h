// The printer's character generator: glyphs of a Debian font (WenQuanYi Zen
// Hei: Latin, CJK and Hangul) drawn by FreeType into character cells; what
// it lacks (box drawing, half-width katakana, ...) from GNU Unifont.
#pragma once

#include "paper/paper_bitmap.h"

#include <map>
#include <string>
#include <utility>

// FreeType's handles (FT_Library, FT_Face) point to these.
struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace mvsim {

class Font {
 public:
  static constexpr const char *kPath = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  static constexpr const char *kFallbackPath = "/usr/share/fonts/opentype/unifont/unifont.otf";

  explicit Font(const std::string &path = kPath, const std::string &fallback = kFallbackPath);
  ~Font();
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;

  bool loaded() const { return face_ != nullptr; }
  // The glyph in a cell of that size, its baseline at 5/6 of the height
  // (20 of 24 dots): at the cell's height in a square cell, at 5/6 of it
  // and centred in a narrower one. An empty cell when the font lacks the
  // character, in both fonts.
  const Bitmap &glyph(char32_t code, int cell_width, int cell_height);

 private:
  FT_LibraryRec_ *library_ = nullptr;
  FT_FaceRec_ *face_ = nullptr;
  FT_FaceRec_ *fallback_ = nullptr;
  std::map<std::pair<char32_t, int>, Bitmap> cache_;
};

}  // namespace mvsim
