#pragma once
#include "io/KxIOBase.h"
#include "morvane.h"

namespace morvane {

// Timed operations built on Read and Write. Each notes the second at its
// start and gives up once more than ceil(timeout / 1000) whole seconds have
// passed; every inner Read or Write gets the caller's full time-out again.
class KxIO : public virtual KxIOBase {
 public:
  bool Open(const char *name) override { return KxIOBase::Open(name); }
  virtual bool OpenWide(const MV_WCHAR *name);

  // Stops after storing stopByte (included). Bytes stored, or a negative
  // read result.
  virtual int32_t ReadUntilByte(uint8_t *buffer, int32_t count, uint32_t timeout, uint8_t stopByte);
  // Stops once the pattern has been read. A mismatch restarts the match at
  // the current byte only.
  virtual int32_t ReadUntilPattern(uint8_t *buffer, int32_t count, uint32_t timeout,
                                   const uint8_t *pattern, int32_t patternLength, bool *found);
  virtual int32_t ReadFully(uint8_t *buffer, int32_t count, uint32_t timeout);
  virtual int32_t WriteFully(const uint8_t *bytes, int32_t count, uint32_t timeout);
  // Writes, then waits one second for a byte; writes again while none comes.
  // The byte (0-255), or -1.
  virtual int32_t WriteAndWaitByte(const uint8_t *bytes, int32_t count, uint32_t timeout);
  virtual int32_t WriteThenRead(const uint8_t *bytes, int32_t count, uint8_t *reply,
                                int32_t replyCount, uint32_t timeout);

 private:
  template <typename Transfer>
  int32_t TransferFully(int32_t count, uint32_t timeout, Transfer transfer);
};

}  // namespace morvane
