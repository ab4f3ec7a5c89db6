// The settings readers of the update tool take a path: Qt's INI reader has
// no way in from memory. Each input becomes a file of a name never used
// before in the process, as Qt keeps the files it has read by name and
// would otherwise answer from its copy.
#pragma once

#include <unistd.h>

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class SettingsFile {
 public:
  SettingsFile(const uint8_t *data, size_t size) {
    static unsigned long serial = 0;
    const char *folder = std::getenv("TMPDIR");
    path_ = std::string(folder != nullptr ? folder : "/tmp") + "/fuzz-settings-" +
            std::to_string(getpid()) + "-" + std::to_string(++serial) + ".ini";
    FILE *file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
  }
  ~SettingsFile() { std::remove(path_.c_str()); }
  QString path() const { return QString::fromStdString(path_); }

 private:
  std::string path_;
};
