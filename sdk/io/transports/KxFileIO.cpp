/*
 * Writes to a file through a C stdio stream, with reading disabled. The open variants differ only
 * in the fopen mode; wide paths are converted to narrow first. One mutex guards the stream across
 * open, write and close.
 */
#include "io/transports/KxFileIO.h"

#include "platform/wide_text.h"

namespace morvane {

bool KxFileIO::OpenStream(const char *path, const char *mode) {
  ResetState();
  // A null path fails after the state reset, without touching the stream.
  if (path == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  stream_ = std::fopen(path, mode);
  if (stream_ != nullptr) {
    SetOpened(true);
    DisableReading();
  }
  return IsOpened();
}

bool KxFileIO::OpenForWrite(const char *path) { return OpenStream(path, "wb+"); }
bool KxFileIO::OpenForAppend(const char *path) { return OpenStream(path, "ab+"); }

bool KxFileIO::OpenForWrite(const MV_WCHAR *path) {
  // A null wide path is routed to OpenStream(nullptr) so that it resets state and fails just as a
  // null narrow path does.
  return path != nullptr ? OpenForWrite(WideToNarrow(path).c_str()) : OpenStream(nullptr, "");
}

bool KxFileIO::OpenForAppend(const MV_WCHAR *path) {
  return path != nullptr ? OpenForAppend(WideToNarrow(path).c_str()) : OpenStream(nullptr, "");
}

int32_t KxFileIO::BaseWrite(const uint8_t *bytes, int32_t count, uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stream_ == nullptr || count < 0) return -1;
  if (count == 0) return 0;
  // fwrite may write fewer bytes than asked on error; that count is returned as is. Data may stay
  // in the stream's buffer until close.
  return static_cast<int32_t>(std::fwrite(bytes, 1, static_cast<size_t>(count), stream_));
}

void KxFileIO::BaseClose() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
}

}  // namespace morvane
