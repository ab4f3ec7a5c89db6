#pragma once
#include <cstdint>
#include <vector>

#include "imaging/KxRaster.h"

namespace morvane {

// Receipt rules and rasters, each built whole for one write. Rasters come
// from the imaging conversions, whose pad bits are always clear.

// GS ' 1 from start to end, thickness times over; no thickness, no command.
bool HorizontalLineCommand(int start, int end, int thickness, std::vector<uint8_t> &out);

// GS ' k with k (count mod 256) start and end pairs on one row. Fails for a
// negative count or missing arrays.
bool HorizontalLinesCommand(int count, const int *starts, const int *ends,
                            std::vector<uint8_t> &out);

// How a receipt raster travels.
enum KxRasterCompression {
  kRasterUncompressed = 0,  // GS v 0 bands of 24 rows
  kRasterRunLength = 1,     // US ( P, one run-length row each
  kRasterJbig = 2,          // US ( J bands of up to 255 rows as T.85 entities
};

bool RasterCompressionKnown(int compression);

// The raster in the chosen framing. Fails for an unknown compression or a
// row too long for the framing's width field. A JBIG band whose entity is too
// long for the 16-bit length is split into bands of fewer rows.
bool RasterCommands(const KxRaster &raster, int compression, std::vector<uint8_t> &out);

// Stores the raster as downloaded graphics (its height rounded up to whole
// 8-row blocks of white) and prints it: the form page mode places pictures
// with.
bool StoredGraphicsCommand(const KxRaster &raster, std::vector<uint8_t> &out);

}  // namespace morvane
