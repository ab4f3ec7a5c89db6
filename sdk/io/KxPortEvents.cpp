/*
 * Exports the process-wide port event lists to C callers. Each function adds or removes one
 * callback on one list of the single KxPortEvents instance and turns the list's result into 1 or
 * 0. Removal is keyed by the callback alone; its user pointer is not passed.
 */
#include "io/KxPortEvents.h"

namespace morvane {

KxPortEvents &KxPortEvents::Instance() {
  // Allocated on first use and never destroyed, so the lists outlive static destruction and stay
  // usable from callers running at exit. A function-local static is initialised once, even when
  // first calls run concurrently.
  static KxPortEvents *events = new KxPortEvents();
  return *events;
}

}  // namespace morvane

using morvane::KxPortEvents;

extern "C" {

MV_API int MV_Port_AddOnPortOpenedEvent(MV_OnPortOpened callback, void *user) {
  return KxPortEvents::Instance().opened.Add(callback, user) ? 1 : 0;
}
MV_API int MV_Port_AddOnPortOpenFailedEvent(MV_OnPortOpenFailed callback, void *user) {
  return KxPortEvents::Instance().openFailed.Add(callback, user) ? 1 : 0;
}
MV_API int MV_Port_AddOnPortClosedEvent(MV_OnPortClosed callback, void *user) {
  return KxPortEvents::Instance().closed.Add(callback, user) ? 1 : 0;
}
MV_API int MV_Port_AddOnPortReceivedEvent(MV_OnPortReceived callback, void *user) {
  return KxPortEvents::Instance().received.Add(callback, user) ? 1 : 0;
}
MV_API int MV_Port_AddOnPortWrittenEvent(MV_OnPortWritten callback, void *user) {
  return KxPortEvents::Instance().written.Add(callback, user) ? 1 : 0;
}
MV_API int MV_Port_RemoveOnPortOpenedEvent(MV_OnPortOpened callback) {
  return KxPortEvents::Instance().opened.Remove(callback) ? 1 : 0;
}
MV_API int MV_Port_RemoveOnPortOpenFailedEvent(MV_OnPortOpenFailed callback) {
  return KxPortEvents::Instance().openFailed.Remove(callback) ? 1 : 0;
}
MV_API int MV_Port_RemoveOnPortClosedEvent(MV_OnPortClosed callback) {
  return KxPortEvents::Instance().closed.Remove(callback) ? 1 : 0;
}
MV_API int MV_Port_RemoveOnPortReceivedEvent(MV_OnPortReceived callback) {
  return KxPortEvents::Instance().received.Remove(callback) ? 1 : 0;
}
MV_API int MV_Port_RemoveOnPortWrittenEvent(MV_OnPortWritten callback) {
  return KxPortEvents::Instance().written.Remove(callback) ? 1 : 0;
}

}  // extern "C"
