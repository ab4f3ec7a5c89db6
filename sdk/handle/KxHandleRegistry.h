#pragma once
#include <cstdint>
#include <mutex>

#include "morvane.h"

namespace morvane {

class KxSdkHandle;

// The process-wide table of live handles. Callers know a handle by an
// identifier that is never given out twice in a process, so a closed
// handle's value can never reach a later handle, whatever memory the later
// one occupies. Each entry counts one registration reference (dropped once,
// by Unregister) and the references of the calls inside it.
class KxHandleRegistry {
 public:
  static constexpr int kEntries = 100;

  // Lives for the whole process, so detached threads never outlive it.
  static KxHandleRegistry &Instance();

  // The handle's identifier, or null when all entries are in use.
  MV_HANDLE Register(KxSdkHandle *handle);
  // The live handle, with a reference taken; null when unknown or already
  // unregistered.
  KxSdkHandle *Acquire(MV_HANDLE id);
  // Drops a reference taken by Acquire.
  void Release(MV_HANDLE id);
  // Drops the registration reference, once: later Acquires fail, and the
  // handle is destroyed when the last call inside it releases it. False when
  // it was already dropped.
  bool Unregister(MV_HANDLE id);

 private:
  struct Entry {
    uintptr_t id = 0;
    KxSdkHandle *handle = nullptr;
    int32_t count = 0;
    bool registered = false;
  };
  Entry *Find(uintptr_t id);
  // Clears the entry and returns the handle to destroy when no reference is
  // left.
  KxSdkHandle *Drop(Entry *entry);

  std::mutex mutex_;
  Entry entries_[kEntries];
  uintptr_t nextId_ = 0;
};

// Holds a reference on a handle for one export's call.
class KxHandleRef {
 public:
  explicit KxHandleRef(MV_HANDLE id)
      : id_(id), handle_(id != nullptr ? KxHandleRegistry::Instance().Acquire(id) : nullptr) {}
  ~KxHandleRef() {
    if (handle_ != nullptr) KxHandleRegistry::Instance().Release(id_);
  }
  KxHandleRef(const KxHandleRef &) = delete;
  KxHandleRef &operator=(const KxHandleRef &) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  KxSdkHandle *operator->() const { return handle_; }
  KxSdkHandle &operator*() const { return *handle_; }

 private:
  MV_HANDLE id_;
  KxSdkHandle *handle_;
};

}  // namespace morvane
