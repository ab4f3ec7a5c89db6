/*
 * Runs the open sequence shared by every transport: build a handle, let the opener attach a port,
 * register it, then wire callbacks and printers. SetUpOpenedPort works through a registry
 * reference, so a handle unregistered meanwhile fails the open. AnnounceOpen fires the opened or
 * open-failed event on a detached thread.
 */
#include "handle/KxPortOpen.h"

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "handle/KxHandleRegistry.h"
#include "handle/KxPortEvents.h"
#include "handle/KxStatusReport.h"

namespace morvane {

namespace {

bool SetUpOpenedPort(MV_HANDLE id, int32_t statusReport) {
  KxHandleRef ref(id);
  if (!ref) return false;
  KxSdkHandle &h = *ref;
  h.InstallPortCallbacks();
  h.posPrinter.SetIO(h.Port());
  h.labelPrinter.SetIO(h.Port());
  h.posPrinter.SetDefaultWriteTimeout(KxPrinter::kOpenedWriteTimeout);
  h.labelPrinter.SetDefaultWriteTimeout(KxPrinter::kOpenedWriteTimeout);
  // Without status-report mode the open succeeds here; otherwise the handshake must pass.
  return statusReport == 0 || RunOpenHandshake(h);
}

}  // namespace

MV_HANDLE OpenHandle(int32_t kind, int32_t statusReport, const KxTransportOpener &open) {
  std::unique_ptr<KxSdkHandle> handle(new (std::nothrow) KxSdkHandle());
  if (!handle) return nullptr;
  std::unique_ptr<KxIO> port = open(*handle);
  if (!port) return nullptr;
  handle->SetPort(std::move(port), kind);
  MV_HANDLE id = KxHandleRegistry::Instance().Register(handle.get());
  if (id == nullptr) {
    // Not yet registered, so after closing the port the unique_ptr still deletes the handle.
    handle->Port()->Close();
    return nullptr;
  }
  // From here the registry owns the handle; later failures unregister instead of deleting.
  KxSdkHandle *registered = handle.release();
  registered->SetId(id);
  registered->statusReport = statusReport;
  if (!SetUpOpenedPort(id, statusReport)) {
    registered->Port()->Close();
    KxHandleRegistry::Instance().Unregister(id);
    return nullptr;
  }
  return id;
}

MV_HANDLE OpenHandleWithEvents(const char *eventName, int32_t kind, int32_t statusReport,
                               const KxTransportOpener &open) {
  MV_HANDLE id = OpenHandle(kind, statusReport, open);
  if (id != nullptr) {
    KxHandleRef ref(id);
    if (ref) ref->EnableClosedHook();
  }
  return AnnounceOpen(eventName, id);
}

MV_HANDLE AnnounceOpen(const char *eventName, MV_HANDLE id) {
  std::promise<void> started;
  std::future<void> running = started.get_future();
  std::string name = eventName != nullptr ? std::string(eventName) : std::string();
  std::thread([id, name = std::move(name), started = std::move(started)]() mutable {
    started.set_value();
    if (id != nullptr)
      KxPortEvents::Instance().opened.Fire(id, name.c_str());
    else
      KxPortEvents::Instance().openFailed.Fire(static_cast<MV_HANDLE>(nullptr), name.c_str());
  }).detach();
  // Blocks until the event thread is running; the name was already copied into it.
  running.wait();
  return id;
}

}  // namespace morvane
