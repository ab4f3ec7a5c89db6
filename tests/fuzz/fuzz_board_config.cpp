// Feeds arbitrary bytes as a V2 board's configuration file to the reader
// of its addresses: any file must read without crashing.
#include <cstdint>

#include "BoardV2Config.h"
#include "settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const SettingsFile file(data, size);
  readBoardV2Addresses(file.path());
  return 0;
}
