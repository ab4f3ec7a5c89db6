#pragma once
#include "handle/KxEventList.h"
#include "morvane.h"

namespace morvane {

// The three printer events, fired by the receive path as status packets
// arrive. They live for the whole process, as the port events do.
struct KxPrinterEvents {
  KxEventList<MV_OnPrinterStatus> status;
  KxEventList<MV_OnPrinterPrinted> printed;
  KxEventList<MV_OnPrinterReceived> received;

  static KxPrinterEvents &Instance();
};

}  // namespace morvane
