#pragma once
#include <cstdio>
#include <mutex>

#include "io/KxIO.h"

namespace morvane {

// Writes into a file through a C stream; cannot read. A close may race
// with a write from another thread, so the stream is guarded.
class KxFileIO : public virtual KxIO {
 public:
  // Created when missing, emptied when present.
  virtual bool OpenForWrite(const char *path);
  virtual bool OpenForWrite(const MV_WCHAR *path);
  // Created when missing, kept when present; every write is appended.
  virtual bool OpenForAppend(const char *path);
  virtual bool OpenForAppend(const MV_WCHAR *path);
  bool Open(const char *name) override { return OpenForWrite(name); }

  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) override;
  void BaseClose() override;

 private:
  bool OpenStream(const char *path, const char *mode);
  std::mutex mutex_;
  std::FILE *stream_ = nullptr;
};

}  // namespace morvane
