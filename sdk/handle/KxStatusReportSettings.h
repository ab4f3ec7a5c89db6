#pragma once
#include <cstdint>

namespace morvane {

// The numbers of status-report mode, kept by each handle.
struct KxStatusReportSettings {
  int32_t handshakeAttempts = 6;
  uint32_t handshakeWaitMs = 1000;
  uint16_t minimumStatusLevel = 2;
  // How long a connection stays valid after a basic status packet.
  int64_t validityWindowMs = 6000;
  int64_t tcpValidityWindowMs = 10000;
};

}  // namespace morvane
