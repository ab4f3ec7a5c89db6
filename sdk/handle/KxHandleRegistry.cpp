/*
 * Keeps the fixed table of handles under one mutex. Register claims a free entry with a fresh
 * identifier and one reference, Acquire and Release count the references of calls, and Unregister
 * drops the registration reference. Whichever call drops the last reference clears the entry, and
 * the handle is deleted once the mutex is released.
 */
#include "handle/KxHandleRegistry.h"

#include "handle/KxSdkHandle.h"

namespace morvane {

KxHandleRegistry &KxHandleRegistry::Instance() {
  static KxHandleRegistry *registry = new KxHandleRegistry();
  return *registry;
}

KxHandleRegistry::Entry *KxHandleRegistry::Find(uintptr_t id) {
  // Cleared entries have a null handle and id 0, so they never match.
  for (Entry &e : entries_)
    if (e.handle != nullptr && e.id == id) return &e;
  return nullptr;
}

KxSdkHandle *KxHandleRegistry::Drop(Entry *entry) {
  if (entry->count > 0) --entry->count;
  if (entry->count > 0) return nullptr;
  KxSdkHandle *handle = entry->handle;
  *entry = Entry{};
  return handle;
}

MV_HANDLE KxHandleRegistry::Register(KxSdkHandle *handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry &e : entries_) {
    if (e.handle != nullptr) continue;
    // Identifiers look like aligned addresses and are never reused.
    nextId_ += 16;
    e = Entry{nextId_, handle, 1, true};
    return reinterpret_cast<MV_HANDLE>(nextId_);
  }
  return nullptr;
}

KxSdkHandle *KxHandleRegistry::Acquire(MV_HANDLE id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry *e = Find(reinterpret_cast<uintptr_t>(id));
  if (e == nullptr || !e->registered) return nullptr;
  ++e->count;
  return e->handle;
}

void KxHandleRegistry::Release(MV_HANDLE id) {
  KxSdkHandle *doomed = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Entry *e = Find(reinterpret_cast<uintptr_t>(id))) doomed = Drop(e);
  }
  // Deleting after the lock is released keeps the handle's destructor from running under the
  // registry mutex. Deleting a null pointer does nothing.
  delete doomed;
}

bool KxHandleRegistry::Unregister(MV_HANDLE id) {
  KxSdkHandle *doomed = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry *e = Find(reinterpret_cast<uintptr_t>(id));
    // A second Unregister of the same identifier finds the entry unregistered, or already cleared,
    // and returns false.
    if (e == nullptr || !e->registered) return false;
    e->registered = false;
    doomed = Drop(e);
  }
  delete doomed;
  return true;
}

}  // namespace morvane
