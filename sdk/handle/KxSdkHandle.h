#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "handle/KxStatusReportSettings.h"
#include "io/KxFilter.h"
#include "io/KxIO.h"
#include "io/KxReceiveQueue.h"
#include "morvane.h"
#include "printer/KxLabelPrinter.h"
#include "printer/KxPosLayoutState.h"
#include "printer/KxPosPrinter.h"
#include "printer/KxPrinter.h"
#include "printer/KxStatusSplitter.h"
#include "printer/KxStatusState.h"
#include "proto/KxProtoState.h"

namespace morvane {

// Which transport a handle has open; no other value occurs.
enum KxPortKind : int32_t {
  kPortNone = 0,
  kPortCom = 1,
  kPortTcp = 2,
  kPortUsb = 4,
  kPortLpt = 8,
  kPortUdp = 16,
  kPortFile = 128,
  kPortMemoryBuffer = 256,
};

// One open port and everything the SDK keeps about it. Created by an open,
// destroyed by the registry once the registration reference and every
// call's reference are gone. The port is set once, before the handle is
// registered, and never changes; the handle owns it.
class KxSdkHandle {
 public:
  KxSdkHandle();
  ~KxSdkHandle();
  KxSdkHandle(const KxSdkHandle &) = delete;
  KxSdkHandle &operator=(const KxSdkHandle &) = delete;

  MV_HANDLE Id() const { return id_; }
  void SetId(MV_HANDLE id) { id_ = id; }
  KxIO *Port() const { return port_.get(); }
  // The port as the transport T, or null when it is another one.
  template <class T>
  T *PortAs() const {
    return dynamic_cast<T *>(port_.get());
  }
  int32_t Kind() const { return kind_; }
  void SetPort(std::unique_ptr<KxIO> port, int32_t kind) {
    port_ = std::move(port);
    kind_ = kind;
  }

  // Routes the port's received, written and closed callbacks to this handle.
  void InstallPortCallbacks();
  // From now on a close of the port, by whoever, releases the handle.
  void EnableClosedHook() { closedHook_.store(true); }

  // Whether the caller asked for status-report mode.
  int32_t statusReport = 0;
  KxStatusReportSettings statusReportSettings;

  // USB endpoints take whole 64-byte packets; the USB open sets it up.
  KxFilter_ByteAlignment usbFilter{1, 0};
  KxReceiveQueue receiveQueue;
  KxProtoState proto;
  KxPosPrinter posPrinter;
  KxLabelPrinter labelPrinter;
  KxPosLayoutState posLayout;

  KxStatusState status;
  // Counts the print-result queries; their process IDs cycle through 0-9.
  std::atomic<uint32_t> printResultCounter{0};
  // Non-zero ends every print-result wait (MV_Pos_SetExitQueryCmd).
  std::atomic<int32_t> exitQuery{0};

 private:
  static void OnPortReceived(const uint8_t *bytes, int32_t count, void *context);
  static void OnPortWritten(const uint8_t *bytes, int32_t count, void *context);
  static void OnPortClosing(void *context);
  static void OnPortClosed(void *context);
  // The receive thread: a status packet changes the state and fires its
  // event.
  void ApplyStatusPacket(const uint8_t *packet);
  // Runs the closed hook on its own thread: OnPortClosed, then the release.
  static void RunClosedHook(MV_HANDLE id);

  MV_HANDLE id_ = nullptr;
  int32_t kind_ = kPortNone;
  std::atomic<bool> closedHook_{false};
  KxStatusSplitter statusSplitter_;  // the port's reading thread's alone
  // Last, so it goes first: its receive thread and any close it started on
  // a fault have ended while the queue, the states and the filter that its
  // callbacks reach are still there.
  std::unique_ptr<KxIO> port_;
};

}  // namespace morvane
