#pragma once
#include <cstdint>

#include "io/KxThreadIO.h"

namespace morvane {

// An IPv4 socket port: options and binding. Each option setter reports
// whether the system accepted it.
class KxSocketIO : public virtual KxThreadIO {
 public:
  // Binds to a dotted IPv4 address (null or "" for any) and port.
  virtual bool Bind(const char *address, uint16_t port) = 0;
  virtual bool BindWide(const MV_WCHAR *address, uint16_t port);
  // Linger on close when enable is non-zero, for the low 16 bits of seconds.
  virtual bool SetLinger(int32_t enable, int32_t seconds) = 0;
  virtual bool SetReuseAddress(int32_t enable) = 0;
  virtual bool SetSendBufferSize(int32_t bytes) = 0;
  virtual bool SetReceiveBufferSize(int32_t bytes) = 0;
  // Limits of every later receive and send call; 0 means no limit.
  virtual bool SetReceiveTimeout(uint32_t milliseconds) = 0;
  virtual bool SetSendTimeout(uint32_t milliseconds) = 0;
};

}  // namespace morvane
