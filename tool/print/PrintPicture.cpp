#include "PrintPicture.h"

#include <morvane.h>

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

std::string lastReason() {
  const char *reason = MV_Library_GetLastError();
  return reason != nullptr && *reason != '\0' ? std::string(": ") + reason : std::string();
}

}  // namespace

bool renderPrintPicture(const std::string &file, const PrintPictureRequest &request,
                        std::vector<uint8_t> *bytes, std::string *error) {
  int width = request.width;
  if (width == 0) {
    // Its own width, learned from the first band of an uncompressed raster.
    std::vector<uint8_t> probe;
    bool whole = false;
    if (!render(file, 0, request.method, 0, kProbeCapacity, &probe, &whole) ||
        probe.size() < kRasterHeader || probe[0] != 0x1D || probe[1] != 'v') {
      *error = "'" + file + "' is no picture that can be read" + lastReason();
      return false;
    }
    const int own = (probe[4] | probe[5] << 8) * 8;
    if (own > request.paperWidth) {
      if (!request.fit) {
        *error = "'" + file + "' is " + std::to_string(own) +
                 " dots wide, wider than the paper's " + std::to_string(request.paperWidth) +
                 " (without --no-fit it is fitted)";
        return false;
      }
      width = request.paperWidth;
    }
  } else if (width > request.paperWidth) {
    *error = "width " + std::to_string(width) + " is wider than the paper's " +
             std::to_string(request.paperWidth) + " dots";
    return false;
  }
  bool whole = false;
  if (!render(file, width, request.method, request.compression, kPictureCapacity, bytes, &whole) ||
      !whole) {
    *error = "'" + file + "' is no picture that can be read" + lastReason();
    return false;
  }
  return true;
}
