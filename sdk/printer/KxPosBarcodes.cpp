/*
 * Builds receipt barcode, PDF417 and QR commands into the caller's vector. Each command is made in
 * one KxCommandBuilder that is sized up front and handed over by Take, and each builder returns
 * Take's result. One-dimensional codes use GS k with a one-byte count. The GS ( k builders send
 * their settings first and then call StoreAndPrint, which stores the data and then prints it. The
 * double-QR command counts its fields big-endian.
 */
#include "printer/KxPosBarcodes.h"

#include <string>

#include "printer/KxCode128Chooser.h"
#include "printer/KxCommandBuilder.h"

namespace morvane {

namespace {

constexpr int kCode128 = 73;
// The symbol types (cn) of GS ( k.
constexpr uint8_t kPdf417 = '0';
constexpr uint8_t kQrCode = '1';

// GS ( k functions 80 (store the data; its cn, fn and m bytes count in the
// parameter length) and 81 (print the stored symbol).
void StoreAndPrint(KxCommandBuilder &command, uint8_t symbol, std::string_view data) {
  // Ten bytes of data give a stored length of 13, sent as 13, 0.
  constexpr size_t kStoreHeader = 3;
  command.Bytes({kGs, '(', 'k'})
      .CountLe16(data.size() + kStoreHeader)
      .Bytes({symbol, 'P', '0'})
      .Data(data.data(), data.size())
      .Bytes({kGs, '(', 'k', 3, 0, symbol, 'Q', '0'});
}

}  // namespace

bool BarcodeCommand(int symbology, std::string_view data, std::vector<uint8_t> &out) {
  // Four bytes besides the data: three fixed bytes and the count. Data of 256 bytes fails at
  // Count8.
  return KxCommandBuilder(4 + data.size())
      .Bytes({kGs, 'k', Byte(symbology)})
      .Count8(data.size())
      .Data(data.data(), data.size())
      .Take(out);
}

bool Code128AutoCommand(std::string_view text, std::vector<uint8_t> &out) {
  // The count and its 255-byte limit apply to the chosen encoding, not to the text as given.
  return BarcodeCommand(kCode128, ChooseCode128Sets(text), out);
}

bool QrCodeCommand(int version, int level, std::string_view data, std::vector<uint8_t> &out) {
  return KxCommandBuilder(7 + data.size())
      .Bytes({kGs, 'k', 'a', Byte(version), Byte(level)})
      .CountLe16(data.size())
      .Data(data.data(), data.size())
      .Take(out);
}

bool EpsonQrCodeCommand(int moduleSize, int level, std::string_view data,
                        std::vector<uint8_t> &out) {
  // Thirty-two fixed bytes: two 8-byte settings, the 8-byte store header and the 8-byte print
  // function.
  KxCommandBuilder command(32 + data.size());
  // Level 1 to 4 is sent as '0' to '3'.
  command.Bytes({kGs, '(', 'k', 3, 0, kQrCode, 'C', Byte(moduleSize)})
      .Bytes({kGs, '(', 'k', 3, 0, kQrCode, 'E', Byte(level + 47)});
  StoreAndPrint(command, kQrCode, data);
  return command.Take(out);
}

bool Pdf417Command(const KxPdf417Layout &layout, std::string_view data, std::vector<uint8_t> &out) {
  // Sixty-five fixed bytes: five 8-byte settings, the 9-byte level function, and 8 bytes each for
  // store and print. Level 3 goes out as the character '3'.
  KxCommandBuilder command(65 + data.size());
  command.Bytes({kGs, '(', 'k', 3, 0, kPdf417, 'A', Byte(layout.columns)})
      .Bytes({kGs, '(', 'k', 3, 0, kPdf417, 'B', Byte(layout.rows)})
      .Bytes({kGs, '(', 'k', 3, 0, kPdf417, 'C', Byte(layout.moduleWidth)})
      .Bytes({kGs, '(', 'k', 3, 0, kPdf417, 'D', Byte(layout.rowHeight)})
      .Bytes({kGs, '(', 'k', 4, 0, kPdf417, 'E', '0', Byte(layout.level + '0')})
      .Bytes({kGs, '(', 'k', 3, 0, kPdf417, 'F', Byte(layout.options)});
  StoreAndPrint(command, kPdf417, data);
  return command.Take(out);
}

// Sixteen fixed bytes: the 4-byte head and, for each symbol, a 16-bit parameter, a 16-bit count
// and two one-byte parameters.
bool DoubleQrCodeCommand(const KxDoubleQrFirst &first, std::string_view firstData,
                         const KxDoubleQrSecond &second, std::string_view secondData,
                         std::vector<uint8_t> &out) {
  // Each symbol's last two parameters go in swapped order.
  return KxCommandBuilder(16 + firstData.size() + secondData.size())
      .Bytes({kUs, 'Q', 2, Byte(first.p1)})
      .Be16(first.p2)
      .CountBe16(firstData.size())
      .Bytes({Byte(first.p4), Byte(first.p3)})
      .Data(firstData.data(), firstData.size())
      .Be16(second.p6)
      .CountBe16(secondData.size())
      .Bytes({Byte(second.p8), Byte(second.p7)})
      .Data(secondData.data(), secondData.size())
      .Take(out);
}

}  // namespace morvane
