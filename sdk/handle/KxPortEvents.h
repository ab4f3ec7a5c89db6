#pragma once
#include "handle/KxEventList.h"
#include "morvane.h"

namespace morvane {

// The five port events. They live for the whole process, so the short-lived
// event threads never outlive them.
struct KxPortEvents {
  KxEventList<MV_OnPortOpened> opened;
  KxEventList<MV_OnPortOpenFailed> openFailed;
  KxEventList<MV_OnPortClosed> closed;
  KxEventList<MV_OnPortReceived> received;
  KxEventList<MV_OnPortWritten> written;

  static KxPortEvents &Instance();
};

}  // namespace morvane
