// Feeds arbitrary bytes as the text of an INI file to the reader and the
// writer, in memory: both must take any text, a written key must read
// back, and writing it again must change nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ini_file.h"

using morvane::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  IniFile::Lookup(text, "Port", "usb", "fallback", 299);
  const std::string written = IniFile::WithValue(text, "Port", "usb", "/dev/usb/lp0");
  if (IniFile::Lookup(written, "port", "USB", "", 299) != "/dev/usb/lp0") std::abort();
  if (IniFile::WithValue(written, "Port", "usb", "/dev/usb/lp0") != written) std::abort();
  return 0;
}
