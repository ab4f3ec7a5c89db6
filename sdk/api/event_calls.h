#pragma once
// The frame of the exports that add or remove an event callback (port and
// printer events): 1 when the list changed, else 0 with its reason.
#include "api/export_frame.h"

namespace morvane {

template <typename List, typename Callback>
int AddEvent(List &list, Callback callback, void *user, const char *name = __builtin_FUNCTION()) {
  return Succeeded(
      [&] {
        if (list.Add(callback, user)) return true;
        RecordReason(callback == nullptr ? "callback is NULL" : "callback is already registered");
        return false;
      },
      name);
}

template <typename List, typename Callback>
int RemoveEvent(List &list, Callback callback, const char *name = __builtin_FUNCTION()) {
  return Succeeded(
      [&] {
        if (list.Remove(callback)) return true;
        RecordReason("callback is not registered");
        return false;
      },
      name);
}

}  // namespace morvane
