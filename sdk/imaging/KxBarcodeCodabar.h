#pragma once
#include "imaging/KxBarcodeData.h"

namespace morvane {

// Codabar: characters of "0123456789-$:/.+ABCD"; A is put in front when the
// data does not start with one of A to D, and appended when it does not end
// with one. Values: character indices in that list.
bool ValidateCodabar(std::string_view data, int variant, KxSymbolValues &values);
// Each character followed by a narrow space.
void EncodeCodabar(const KxSymbolValues &values, KxBarRow &row);

}  // namespace morvane
