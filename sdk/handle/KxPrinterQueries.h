#pragma once
#include <cstdint>

namespace morvane {

class KxSdkHandle;

// The two waiting queries. They write straight to the port, read the
// replies from the handle's receive queue (so status packets never disturb
// them) and wait on that queue: bytes arriving, the port closing, the
// exit-query flag being set and a new printer status each end a wait at
// once; a repeated request goes out every 300 ms.

// The four real-time status bytes, n = 1 in bits 0-7 to n = 4 in bits
// 24-31; 0 on a time-out, a failed write or a closed port.
int32_t QueryRealTimeStatus(KxSdkHandle &h, uint32_t timeoutMs);

// True when the printer confirmed, with the next process ID, that
// everything before the query was processed.
bool QueryPrintResult(KxSdkHandle &h, uint32_t timeoutMs);

}  // namespace morvane
