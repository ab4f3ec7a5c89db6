/*
 * Hands out the one process-wide printer event set, never freed.
 */
#include "handle/KxPrinterEvents.h"

namespace morvane {

KxPrinterEvents &KxPrinterEvents::Instance() {
  static KxPrinterEvents *events = new KxPrinterEvents();
  return *events;
}

}  // namespace morvane
