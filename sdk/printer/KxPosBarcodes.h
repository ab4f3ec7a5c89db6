#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane {

// Receipt barcode and two-dimensional code commands, each built whole for
// one write. A builder fails when its data does not fit the command's
// length field: the printer would read the rest of the data as commands.

// GS k m n, then the data (at most 255 bytes).
bool BarcodeCommand(int symbology, std::string_view data, std::vector<uint8_t> &out);

// Code 128 (symbology 73) with the code sets chosen for the text.
bool Code128AutoCommand(std::string_view text, std::vector<uint8_t> &out);

// GS k 'a' v r nL nH, then the data.
bool QrCodeCommand(int version, int level, std::string_view data, std::vector<uint8_t> &out);

// The QR code functions of GS ( k: module size, error correction (level 1
// to 4), store the data, print.
bool EpsonQrCodeCommand(int moduleSize, int level, std::string_view data,
                        std::vector<uint8_t> &out);

struct KxPdf417Layout {
  int columns = 0;
  int rows = 0;
  int moduleWidth = 0;
  int rowHeight = 0;
  int level = 0;
  int options = 0;
};

// The PDF417 functions of GS ( k: the six settings, store the data, print.
bool Pdf417Command(const KxPdf417Layout &layout, std::string_view data, std::vector<uint8_t> &out);

// One symbol's parameters of the two-QR command, named after the export's
// argument positions; the printer gives them their meaning.
struct KxDoubleQrFirst {
  int p1 = 0, p2 = 0, p3 = 0, p4 = 0;
};
struct KxDoubleQrSecond {
  int p6 = 0, p7 = 0, p8 = 0;
};

// US Q 2: two QR codes side by side, 16-bit fields big-endian.
bool DoubleQrCodeCommand(const KxDoubleQrFirst &first, std::string_view firstData,
                         const KxDoubleQrSecond &second, std::string_view secondData,
                         std::vector<uint8_t> &out);

}  // namespace morvane
