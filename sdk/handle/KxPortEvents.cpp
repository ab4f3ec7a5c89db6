/*
 * Hands out the one process-wide port event set, never freed.
 */
#include "handle/KxPortEvents.h"

namespace morvane {

KxPortEvents &KxPortEvents::Instance() {
  static KxPortEvents *events = new KxPortEvents();
  return *events;
}

}  // namespace morvane
