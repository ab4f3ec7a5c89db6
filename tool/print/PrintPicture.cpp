#include "PrintPicture.h"

#include <morvane.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// GS v 0 m xL xH yL yH: the first band's header gives the width in bytes.
constexpr size_t kRasterHeader = 8;
// A band of the widest picture the SDK takes (20000 dots, 24 rows) fits.
constexpr int kProbeCapacity = 1 << 20;
// Fitted pictures are at most 832 dots (104 bytes) wide; this holds one of
// 100000 rows and more. The memory is touched only as it is written.
constexpr int kPictureCapacity = 1 << 28;

// The bytes the export writes for the picture at width (0: its own) into
// memory; false when it wrote none of them.
bool render(const std::string &file, int width, int method, int compression, int capacity,
            std::vector<uint8_t> *bytes, bool *whole) {
  MV_HANDLE memory = MV_Port_OpenMemoryBuffer(capacity);
  if (memory == nullptr) return false;
  *whole =
      MV_Pos_PrintRasterImageFromFile(memory, width, 0, file.c_str(), method, compression) == 1;
  const unsigned char *data = MV_Port_GetMemoryBufferDataPointer(memory);
  bytes->assign(data, data + MV_Port_GetMemoryBufferDataLength(memory));
  MV_Port_Close(memory);
  return !bytes->empty();
}

// More dots than this are refused before the SDK decodes them: it holds the
// whole picture in memory, four bytes a dot (a 50-megapixel photograph
// still prints).
constexpr long long kMaxPictureDots = 64LL * 1000 * 1000;
// The headers read for the size: a JPEG's frame header may follow large
// metadata.
constexpr std::streamsize kHeaderBytes = 1 << 20;

unsigned big16(const std::string &b, size_t at) {
  return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}
unsigned little16(const std::string &b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
unsigned long big32(const std::string &b, size_t at) {
  return static_cast<unsigned long>(big16(b, at)) << 16 | big16(b, at + 2);
}
long little32(const std::string &b, size_t at) {
  return static_cast<int32_t>(little16(b, at) | static_cast<uint32_t>(little16(b, at + 2)) << 16);
}

// The picture's size from its header (PNG, GIF, BMP, JPEG, PNM); false for
// a format not known here, which the SDK is then left to read.
bool headerSize(const std::string &file, long long *width, long long *height) {
  std::ifstream in(file, std::ios::binary);
  std::string b(static_cast<size_t>(kHeaderBytes), '\0');
  in.read(b.data(), kHeaderBytes);
  b.resize(static_cast<size_t>(in.gcount()));
  if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) {
    *width = static_cast<long long>(big32(b, 16));
    *height = static_cast<long long>(big32(b, 20));
    return true;
  }
  if (b.size() >= 10 && b.compare(0, 3, "GIF") == 0) {
    *width = little16(b, 6);
    *height = little16(b, 8);
    return true;
  }
  if (b.size() >= 26 && b.compare(0, 2, "BM") == 0) {
    *width = little32(b, 18);
    *height = std::llabs(little32(b, 22));
    return true;
  }
  if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF &&
      static_cast<unsigned char>(b[1]) == 0xD8) {
    // Segments up to a start-of-frame marker (C0 to CF but C4, C8 and CC).
    size_t at = 2;
    while (at + 9 < b.size() && static_cast<unsigned char>(b[at]) == 0xFF) {
      const unsigned marker = static_cast<unsigned char>(b[at + 1]);
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        *height = big16(b, at + 5);
        *width = big16(b, at + 7);
        return true;
      }
      at += 2 + big16(b, at + 2);
    }
    return false;
  }
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') {
    long long w = 0;
    long long h = 0;
    char magic[3] = {};
    if (std::sscanf(b.c_str(), "%2s %lld %lld", magic, &w, &h) == 3) {
      *width = w;
      *height = h;
      return true;
    }
  }
  return false;
}

std::string lastReason() {
  const char *reason = MV_Library_GetLastError();
  return reason != nullptr && *reason != '\0' ? std::string(": ") + reason : std::string();
}

// The picture's own width: from its header, else from the first band of an
// uncompressed raster the SDK draws into memory; 0 when it cannot be read.
long long ownWidth(const std::string &file, int method) {
  long long width = 0;
  long long height = 0;
  if (headerSize(file, &width, &height) && width > 0) return width;
  std::vector<uint8_t> probe;
  bool whole = false;
  if (!render(file, 0, method, 0, kProbeCapacity, &probe, &whole) || probe.size() < kRasterHeader ||
      probe[0] != 0x1D || probe[1] != 'v') {
    return 0;
  }
  return (probe[4] | probe[5] << 8) * 8;
}

}  // namespace

bool renderPrintPicture(const std::string &file, const PrintPictureRequest &request,
                        std::vector<uint8_t> *bytes, std::string *error) {
  const std::string unreadable = "'" + file + "' is no picture that can be read";
  long long width = 0;
  long long height = 0;
  // Each side checked first: their product would overflow.
  if (headerSize(file, &width, &height) &&
      (width > kMaxPictureDots || height > kMaxPictureDots || width * height > kMaxPictureDots)) {
    *error = "'" + file + "' is " + std::to_string(width) + " x " + std::to_string(height) +
             " dots, more than the " + std::to_string(kMaxPictureDots / 1000000) +
             " million a picture may have";
    return false;
  }
  int wanted = request.width;
  if (wanted > request.paperWidth) {
    *error = "width " + std::to_string(wanted) + " is wider than the paper's " +
             std::to_string(request.paperWidth) + " dots";
    return false;
  }
  if (wanted == 0) {
    const long long own = ownWidth(file, request.method);
    if (own == 0) {
      *error = unreadable + lastReason();
      return false;
    }
    if (own > request.paperWidth && !request.fit) {
      *error = "'" + file + "' is " + std::to_string(own) + " dots wide, wider than the paper's " +
               std::to_string(request.paperWidth) + " (without --no-fit it is fitted)";
      return false;
    }
    if (own > request.paperWidth) wanted = request.paperWidth;
  }
  bool whole = false;
  if (!render(file, wanted, request.method, request.compression, kPictureCapacity, bytes, &whole) ||
      !whole) {
    *error = unreadable + lastReason();
    return false;
  }
  return true;
}
