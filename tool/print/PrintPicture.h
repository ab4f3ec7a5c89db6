// A picture as the raster bytes it prints as, made before anything is sent:
// an unreadable picture is found first, and one wider than the paper is
// fitted to it or refused, never cut at its edge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PrintPictureRequest {
  int width = 0;  // 0: the picture's own, fitted to the paper when wider
  int method = 2;
  int compression = 0;
  int paperWidth = 576;  // dots
  bool fit = true;       // false: a wider picture is refused
};

// The bytes MV_Pos_PrintRasterImageFromFile writes for the picture at the
// width chosen; false with the reason.
bool renderPrintPicture(const std::string &file, const PrintPictureRequest &request,
                        std::vector<uint8_t> *bytes, std::string *error);
