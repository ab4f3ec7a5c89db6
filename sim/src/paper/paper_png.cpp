/*
 * Writes a Bitmap to disk as a 1-bit greyscale PNG. write_png packs the sheet into rows of bytes,
 * opens the file, and hands both to encode. encode drives libpng and returns false on failure.
 * Either failure puts a message in *error when one is given.
 */
#include "paper/paper_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace mvsim {

namespace {

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

// libpng reports failures by a long jump back here, so this function holds
// no object with a destructor.
bool encode(FILE *file, int width, int height, const png_byte *rows, size_t bytes_per_row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp returns zero on this first pass; a later libpng error jumps back here with nonzero, and
  // this same branch frees the structures and fails.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Row y starts y * bytes_per_row bytes into the packed buffer.
  for (int y = 0; y < height; ++y) png_write_row(png, rows + y * bytes_per_row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const Bitmap &sheet, const std::string &path, std::string *error) {
  // Rounds up to whole bytes, so a width of 10 needs 2 bytes per row.
  const size_t bytes_per_row = (sheet.width() + 7) / 8;
  // Grey 1-bit: a set bit is white.
  std::vector<png_byte> rows(bytes_per_row * sheet.height(), 0xFF);
  // Each set pixel clears its bit to make a black dot; x = 9 lies in byte 1 of its row, under mask
  // 0x80 >> 1 = 0x40.
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x)
      if (sheet.at(x, y))
        rows[y * bytes_per_row + x / 8] &= static_cast<png_byte>(~(0x80 >> (x % 8)));
  // The unique_ptr closes the file on every return from here on.
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!encode(file.get(), sheet.width(), sheet.height(), rows.data(), bytes_per_row)) {
    if (error) *error = path + ": writing the PNG failed";
    return false;
  }
  return true;
}

}  // namespace mvsim
