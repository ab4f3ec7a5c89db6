// A sheet of paper as a 1-bit grey PNG file (black dots black).
#pragma once

#include "paper/paper_bitmap.h"

#include <string>

namespace mvsim {

bool write_png(const Bitmap &sheet, const std::string &path, std::string *error);

}  // namespace mvsim
