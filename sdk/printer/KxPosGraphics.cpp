/*
 * Builds receipt rule lines and rasters as byte commands in a caller's vector. Each is filled into
 * a KxCommandBuilder and handed over by Take; a function that fails before Take leaves out
 * untouched. RasterCommands picks one of three framings: uncompressed bands of 24 rows, one
 * run-length command per row, or JBIG bands of up to 255 rows that are halved while their entity
 * is too long. StoredGraphicsCommand instead wraps the whole raster, padded to whole 8-row blocks,
 * in one store command followed by a print command. Row and RowsBytes find row y at y times
 * bytesPerRow into the raster's bytes.
 */
#include "printer/KxPosGraphics.h"

#include <algorithm>

#include "imaging/KxJbig.h"
#include "imaging/KxRunLength.h"
#include "platform/last_error.h"
#include "printer/KxCommandBuilder.h"

namespace morvane {

namespace {

constexpr int kUncompressedBandRows = 24;
constexpr int kJbigBandRows = 255;  // the band's row count is one byte
// The width and row-count bytes before the entity count in its length.
constexpr size_t kJbigBandHeader = 3;
// The 16-bit length field also counts the three header bytes, so the entity itself may take at
// most 0xFFFF minus 3, that is 65532 bytes.
constexpr size_t kMaxJbigEntity = 0xFFFF - kJbigBandHeader;
constexpr int kStoredBlockRows = 8;
// The store function's m fn a bx by c bytes and its four size bytes count in
// its parameter length.
constexpr size_t kStoreHeader = 10;

// The row index is widened to size_t before the multiply, so the offset of a tall, wide raster
// does not overflow int.
const uint8_t *Row(const KxRaster &raster, int y) {
  return raster.bytes.data() + static_cast<size_t>(y) * raster.bytesPerRow;
}

size_t RowsBytes(const KxRaster &raster, int rows) {
  return static_cast<size_t>(raster.bytesPerRow) * rows;
}

void Uncompressed(const KxRaster &raster, KxCommandBuilder &command) {
  for (int y = 0; y < raster.height; y += kUncompressedBandRows) {
    // The last band takes what remains: a height of 50 gives bands of 24, 24 and 2 rows.
    const int rows = std::min(kUncompressedBandRows, raster.height - y);
    command.Bytes({kGs, 'v', '0', 0})
        .CountLe16(raster.bytesPerRow)
        .CountLe16(rows)
        .Data(Row(raster, y), RowsBytes(raster, rows));
  }
}

void RunLength(const KxRaster &raster, KxCommandBuilder &command) {
  for (int y = 0; y < raster.height; ++y) {
    // Each row is encoded on its own, so each command carries exactly one row.
    const std::vector<uint8_t> row = EncodeRunLengthRow(Row(raster, y), raster.bytesPerRow);
    command.Bytes({kUs, '(', 'P'}).CountLe16(row.size()).Data(row.data(), row.size());
  }
}

// Halving a band until its entity fits costs a few more headers; a single
// row that does not fit (a width no printer has) fails the picture.
bool JbigBand(const KxRaster &raster, int first, int rows, KxCommandBuilder &command) {
  const std::vector<uint8_t> entity = EncodeJbigBand(Row(raster, first), raster.bytesPerRow, rows);
  if (entity.size() > kMaxJbigEntity) {
    // A band of 255 rows splits into 127 and 128. A single row still too long gives half 0, which
    // ends the recursion with false.
    const int half = rows / 2;
    return half > 0 && JbigBand(raster, first, half, command) &&
           JbigBand(raster, first + half, rows - half, command);
  }
  // The length covers the width and row-count bytes plus the entity, and the width is sent in
  // dots, eight per raster byte.
  command.Bytes({kUs, '(', 'J'})
      .CountLe16(kJbigBandHeader + entity.size())
      .CountLe16(static_cast<size_t>(raster.bytesPerRow) * 8)
      .Count8(rows)
      .Data(entity.data(), entity.size());
  return true;
}

// Stops at the first band that cannot be framed; RasterCommands then returns without Take.
bool Jbig(const KxRaster &raster, KxCommandBuilder &command) {
  for (int y = 0; y < raster.height; y += kJbigBandRows)
    if (!JbigBand(raster, y, std::min(kJbigBandRows, raster.height - y), command)) return false;
  return true;
}

}  // namespace

bool HorizontalLineCommand(int start, int end, int thickness, std::vector<uint8_t> &out) {
  constexpr size_t kLineBytes = 7;
  // The upper bound keeps 7 times thickness within INT32_MAX, so the reserve size cannot overflow.
  if (thickness <= 0 || static_cast<size_t>(thickness) > INT32_MAX / kLineBytes) {
    RecordReason("line thickness %d: must be 1 to %zu", thickness, INT32_MAX / kLineBytes);
    return false;
  }
  KxCommandBuilder command(kLineBytes * thickness);
  for (int i = 0; i < thickness; ++i)
    command.Bytes({kGs, '\'', 1, Low(start), High(start), Low(end), High(end)});
  return command.Take(out);
}

bool HorizontalLinesCommand(int count, const int *starts, const int *ends,
                            std::vector<uint8_t> &out) {
  if (count < 0) {
    RecordReason("line count %d is negative", count);
    return false;
  }
  // Only the low byte of the count is sent. A count of 256 gives 0 pairs, so it passes even with
  // null arrays.
  const uint8_t lines = Byte(count);
  if (lines > 0 && (starts == nullptr || ends == nullptr)) {
    RecordReason("%d lines but the %s are NULL", count, starts == nullptr ? "starts" : "ends");
    return false;
  }
  // Three header bytes plus four per pair, since start and end are 16 bits each.
  KxCommandBuilder command(3 + 4 * size_t{lines});
  command.Bytes({kGs, '\'', lines});
  for (int i = 0; i < lines; ++i) command.Le16(starts[i]).Le16(ends[i]);
  return command.Take(out);
}

bool RasterCompressionKnown(int compression) {
  if (compression == kRasterUncompressed || compression == kRasterRunLength ||
      compression == kRasterJbig)
    return true;
  RecordReason("picture compression %d: must be 0 (none), 1 (run length) or 2 (JBIG)", compression);
  return false;
}

bool RasterCommands(const KxRaster &raster, int compression, std::vector<uint8_t> &out) {
  KxCommandBuilder command;
  const size_t rasterBytes = RowsBytes(raster, raster.height);
  switch (compression) {
    case kRasterUncompressed:
      // Each band adds 8 header bytes (four fixed, two 16-bit counts). height / 24 + 1 rounds the
      // band count up, with one spare band when the height divides exactly.
      command.Reserve(rasterBytes + 8 * (raster.height / kUncompressedBandRows + 1));
      Uncompressed(raster, command);
      break;
    case kRasterRunLength:
      // A row never grows by more than its command and the encoding's byte.
      command.Reserve(rasterBytes + 6 * static_cast<size_t>(raster.height));
      RunLength(raster, command);
      break;
    case kRasterJbig:
      // Nothing is reserved, because an entity's size is known only once it is encoded.
      if (!Jbig(raster, command)) return false;
      break;
    // An unknown compression records its reason and returns false.
    default: return RasterCompressionKnown(compression);
  }
  return command.Take(out);
}

bool StoredGraphicsCommand(const KxRaster &raster, std::vector<uint8_t> &out) {
  // Rounds the height up to a multiple of 8: a height of 20 gives 24 rows, and a height of 0 stays
  // 0.
  const int rows = (raster.height + kStoredBlockRows - 1) / kStoredBlockRows * kStoredBlockRows;
  // Counts the padded rows. The rows beyond the raster are written as zero bytes after its real
  // rows, and the length field adds the 10 parameter bytes.
  const size_t stored = RowsBytes(raster, rows);
  // 17 bytes store the graphics, 9 print them.
  return KxCommandBuilder(stored + 26)
      .Bytes({kGs, '8', 'L'})
      .CountLe32(stored + kStoreHeader)
      .Bytes({'0', 'p', '0', 1, 1, '1'})
      .CountLe16(static_cast<size_t>(raster.bytesPerRow) * 8)
      .CountLe16(rows)
      .Data(raster.bytes.data(), RowsBytes(raster, raster.height))
      .Zeros(stored - RowsBytes(raster, raster.height))
      .Bytes({kGs, '8', 'L', 2, 0, 0, 0, '0', 2})
      .Take(out);
}

}  // namespace morvane
