// Feeds arbitrary bytes as an INI file to the reader and the writer: both
// must take any file without crashing, and a written key must read back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ini_file.h"

using morvane::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/fuzz_ini_" + std::to_string(getpid()) + ".ini";
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  IniFile::ReadString(path, "Port", "usb", "fallback", 299);
  if (!IniFile::WriteString(path, "Port", "usb", "/dev/usb/lp0")) std::abort();
  if (IniFile::ReadString(path, "Port", "usb", "", 299) != "/dev/usb/lp0") std::abort();
  return 0;
}
