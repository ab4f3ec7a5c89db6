#include "handle/KxSdkHandle.h"

#include <thread>

#include "handle/KxHandleRegistry.h"
#include "handle/KxPortEvents.h"
#include "handle/KxPrinterEvents.h"

namespace morvane {

KxSdkHandle::KxSdkHandle() = default;
KxSdkHandle::~KxSdkHandle() = default;

void KxSdkHandle::InstallPortCallbacks() {
  port_->SetReceivedCallback(&KxSdkHandle::OnPortReceived, this);
  port_->SetWrittenCallback(&KxSdkHandle::OnPortWritten, this);
  port_->SetClosingCallback(&KxSdkHandle::OnPortClosing, this);
  port_->SetClosedCallback(&KxSdkHandle::OnPortClosed, this);
}

// Runs on the port's receive thread, once per chunk.
void KxSdkHandle::OnPortReceived(const uint8_t *bytes, int32_t count, void *context) {
  auto *self = static_cast<KxSdkHandle *>(context);
  KxHandleRef ref(self->id_);
  if (!ref) return;
  self->statusSplitter_.Split(
      bytes, count,
      [self](const uint8_t *passed, int32_t n) { self->receiveQueue.Append(passed, n); },
      [self](const uint8_t *packet) { self->ApplyStatusPacket(packet); });
  self->proto.Receive(bytes, count);
  KxPortEvents::Instance().received.Fire(self->id_, bytes, static_cast<int>(count));
}

void KxSdkHandle::ApplyStatusPacket(const uint8_t *packet) {
  const KxStatusNotice notice = status.Apply(packet);
  switch (notice.kind) {
    case KxStatusNotice::kStatus:
      // A print-result wait ends on an error and watches the connection's
      // age.
      receiveQueue.WakeAll();
      KxPrinterEvents::Instance().status.Fire(id_, notice.errorStatus, notice.infoStatus);
      break;
    case KxStatusNotice::kPrinted:
      KxPrinterEvents::Instance().printed.Fire(id_, static_cast<unsigned int>(notice.counter));
      break;
    case KxStatusNotice::kReceived:
      KxPrinterEvents::Instance().received.Fire(id_, static_cast<unsigned int>(notice.counter));
      break;
    case KxStatusNotice::kNone: break;
  }
}

// Runs on the writing thread after a write of at least one byte.
void KxSdkHandle::OnPortWritten(const uint8_t *bytes, int32_t count, void *context) {
  auto *self = static_cast<KxSdkHandle *>(context);
  KxHandleRef ref(self->id_);
  if (!ref) return;
  KxPortEvents::Instance().written.Fire(self->id_, bytes, static_cast<int>(count));
}

// Runs when the port's Close begins: reads and exchanges waiting on this
// handle end now, not after the transport's release.
void KxSdkHandle::OnPortClosing(void *context) {
  auto *self = static_cast<KxSdkHandle *>(context);
  self->receiveQueue.WakeAll();
  self->status.WakeAll();
  self->proto.WakeAll();
}

// Runs inside the port's Close, on the closing thread; the waits ended when
// the Close began. The handle is alive: whoever drops its registration
// closes the port first.
void KxSdkHandle::OnPortClosed(void *context) {
  auto *self = static_cast<KxSdkHandle *>(context);
  if (self->closedHook_.load()) std::thread(&KxSdkHandle::RunClosedHook, self->id_).detach();
}

void KxSdkHandle::RunClosedHook(MV_HANDLE id) {
  KxPortEvents::Instance().closed.Fire(id);
  KxHandleRef ref(id);
  if (!ref) return;
  // Waits for a close still running on another thread.
  ref->Port()->Close();
  KxHandleRegistry::Instance().Unregister(id);
}

}  // namespace morvane
