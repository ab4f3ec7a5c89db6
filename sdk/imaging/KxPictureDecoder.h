#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

// R, G, B bytes per pixel, top row first.
struct KxRgbImage {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
};

struct KxPictureInfo {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
};

// R, G, B, A pixels laid over white in place (OverWhite on each colour, as
// raw pixels with alpha are), leaving count R, G, B pixels at the front.
void CompositeOverWhite(uint8_t *rgba, size_t count);

// The built-in reader for uncompressed BMP files first, then PNG files row
// by row, stb_image for every other format and for PNG files libpng
// refuses. Pictures with alpha are laid over white. A BMP of any depth
// whose rows end early fails outright, before any decoder sees it:
// stb_image would fill the missing rows with zeros and print a truncated
// picture as whole.
bool DecodePicture(const uint8_t *data, size_t length, KxRgbImage &out);

// Width, height and bits per pixel, by decoding the whole picture.
bool ProbePicture(const uint8_t *data, size_t length, KxPictureInfo &info);

// As ProbePicture, on a file's contents.
bool ProbePictureFile(const char *path, KxPictureInfo &info);

// The whole file; fails when it is empty, unreadable or larger than any
// picture within the size bound can be.
bool ReadPictureFile(const char *path, std::vector<uint8_t> &out);

// The size a picture of W x H is converted to when the caller asks for
// w x h (0 or less meaning "follow the other side"). Fails when a side
// comes out 0 or less, or beyond the size bound.
bool TargetPictureSize(int pictureWidth, int pictureHeight, int requestedWidth, int requestedHeight,
                       int &width, int &height);

}  // namespace morvane
