/*
 * Opens a main face and a fallback face through FreeType and renders glyphs as monochrome bitmaps
 * into Bitmaps cached by code point and cell size. If either face fails to load it stays null, and
 * glyph then draws from whichever face has the character.
 */
#include "paper/paper_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace mvsim {

Font::Font(const std::string &path, const std::string &fallback) {
  if (FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    return;
  }
  // Each face can fail on its own, and loaded() reports only on the main face.
  if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
  if (FT_New_Face(library_, fallback.c_str(), 0, &fallback_) != 0) fallback_ = nullptr;
}

Font::~Font() {
  if (face_) FT_Done_Face(face_);
  if (fallback_) FT_Done_Face(fallback_);
  if (library_) FT_Done_FreeType(library_);
}

const Bitmap &Font::glyph(char32_t code, int cell_width, int cell_height) {
  // The cell width goes in the high 16 bits and the height in the low bits.
  const auto key = std::make_pair(code, cell_width << 16 | cell_height);
  const auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  // The cell is cached before rendering, so a character that fails to render stays cached as an
  // empty cell, and std::map keeps the returned reference valid.
  Bitmap &cell = cache_[key] = Bitmap(cell_width, cell_height);
  FT_Face face = face_ && FT_Get_Char_Index(face_, code) != 0 ? face_ : fallback_;
  if (!face || FT_Get_Char_Index(face, code) == 0) return cell;
  // A CJK glyph fills a square cell; a Latin one, a little wider than half
  // an em, is drawn smaller in a half-width cell and centred.
  const bool narrow = cell_width < cell_height;
  if (FT_Set_Pixel_Sizes(face, 0, narrow ? cell_height * 5 / 6 : cell_height) != 0 ||
      FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
    return cell;
  const FT_Bitmap &b = face->glyph->bitmap;
  const int left = narrow ? (cell_width - static_cast<int>(b.width)) / 2 : face->glyph->bitmap_left;
  // For example, a 24-dot cell puts the baseline at row 20, so a glyph whose bitmap_top is 17
  // starts at row 3.
  const int top = cell_height * 5 / 6 - face->glyph->bitmap_top;
  for (unsigned y = 0; y < b.rows; ++y)
    for (unsigned x = 0; x < b.width; ++x)
      if ((b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1)
        cell.set(left + static_cast<int>(x), top + static_cast<int>(y));
  return cell;
}

}  // namespace mvsim
