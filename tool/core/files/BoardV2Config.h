// The V2 board's configuration file: an INI file whose section "APPADDR"
// says where the boot loader, the factory program and the fonts go.
#pragma once

#include <QString>

#include <cstdint>

struct BoardV2Addresses {
  uint32_t isp = 0;      // ISP_ADDR: the boot loader
  uint32_t factory = 0;  // APP_FAC_ADDR: the factory program
  uint32_t font = 0;     // FONT_ADDR: only checked, the fonts carry their own
  bool valid() const { return isp != 0 && factory != 0 && font != 0; }
};

// Keys and section in any letter case, as the boards' own tools read them;
// values in decimal or with a "0x" prefix in hexadecimal. A missing file or
// key, or a value that is no such number, counts as 0.
BoardV2Addresses readBoardV2Addresses(const QString &path);
