// Barcode data as each symbology takes it, checked before anything is sent:
// a printer given data it refuses prints nothing and says nothing.
#pragma once

#include <string>

// m of GS k m (65 to 73) and the data; false with the problem named. Other
// values of m take the data as it is.
bool checkBarcodeData(int m, const std::string &data, std::string *error);
