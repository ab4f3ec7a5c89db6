// Feeds arbitrary bytes as the window's settings file to the reader of its
// file lists: any file must read without crashing, and a list can never
// hold more entries than the file has bytes.
#include <QSettings>

#include <cstdint>
#include <cstdlib>

#include "FileListSettings.h"
#include "settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const SettingsFile file(data, size);
  QSettings settings(file.path(), QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  for (const char *group : {"/Font", "/ConfigBoardV2FontFile"}) {
    const QList<KxWriteFlashParameters> list = loadFileList(&settings, QLatin1String(group));
    if (size_t(list.size()) > size) std::abort();
  }
  return 0;
}
