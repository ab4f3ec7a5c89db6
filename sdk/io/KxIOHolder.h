#pragma once
#include "io/KxIO.h"

namespace morvane {

// Holds a port (not owned) and forwards to it; the encoders and the update
// protocol write through it. Without a port, integer results are -1, bool
// results false, and the rest do nothing.
class KxIOHolder {
 public:
  virtual ~KxIOHolder() = default;
  void SetIO(KxIO *io) { io_.store(io); }
  KxIO *GetIO() const { return io_.load(); }

  bool Open(const char *name);
  bool OpenWide(const MV_WCHAR *name);
  bool IsOpened() const;
  void Close();
  // Writes past the flags, the filter and the written callback.
  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout);
  int32_t ReadQueued(uint8_t *buffer, int32_t count, uint32_t timeout);
  void DiscardReceived();
  int32_t Write(const uint8_t *bytes, int32_t count, uint32_t timeout);
  int32_t Read(uint8_t *buffer, int32_t count, uint32_t timeout);
  int32_t ReadUntilByte(uint8_t *buffer, int32_t count, uint32_t timeout, uint8_t stopByte);
  int32_t ReadUntilPattern(uint8_t *buffer, int32_t count, uint32_t timeout, const uint8_t *pattern,
                           int32_t patternLength, bool *found);
  int32_t ReadFully(uint8_t *buffer, int32_t count, uint32_t timeout);
  int32_t WriteFully(const uint8_t *bytes, int32_t count, uint32_t timeout);
  int32_t WriteAndWaitByte(const uint8_t *bytes, int32_t count, uint32_t timeout);
  int32_t WriteThenRead(const uint8_t *bytes, int32_t count, uint8_t *reply, int32_t replyCount,
                        uint32_t timeout);
  void SetReceivedCallback(KxReceivedCallback callback, void *context);
  void SetWrittenCallback(KxWrittenCallback callback, void *context);
  void SetClosedCallback(KxClosedCallback callback, void *context);

 private:
  std::atomic<KxIO *> io_{nullptr};
};

}  // namespace morvane
