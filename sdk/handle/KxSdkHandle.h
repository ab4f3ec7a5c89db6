#pragma once
#include <atomic>
#include <cstdint>

#include "handle/KxStatusReportSettings.h"
#include "io/KxBluetoothIO.h"
#include "io/KxFilter.h"
#include "io/KxReceiveQueue.h"
#include "io/transports/KxComIO_posix.h"
#include "io/transports/KxFileIO.h"
#include "io/transports/KxLptIO_posix.h"
#include "io/transports/KxMemoryIO.h"
#include "io/transports/KxTcpClientIO_posix.h"
#include "io/transports/KxUdpClientIO_posix.h"
#include "io/transports/KxUsbIO_posix.h"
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
  kPortBtSpp = 512,
  kPortBtBle = 2048,
  kPortBtBleProtoV2 = 16384,
  kPortBtBleProtoV3 = 32768,
  kPortBtBleProtoVA = 65536,
};

// One open port and everything the SDK keeps about it. Created by an open,
// destroyed by the registry once the registration reference and every
// call's reference are gone. The port is set once and never changes.
class KxSdkHandle {
 public:
  KxSdkHandle();
  ~KxSdkHandle();
  KxSdkHandle(const KxSdkHandle &) = delete;
  KxSdkHandle &operator=(const KxSdkHandle &) = delete;

  MV_HANDLE Id() const { return id_; }
  void SetId(MV_HANDLE id) { id_ = id; }
  KxIO *Port() const { return port_; }
  int32_t Kind() const { return kind_; }
  void SetPort(KxIO *port, int32_t kind) {
    port_ = port;
    kind_ = kind;
  }

  // Routes the port's received, written and closed callbacks to this handle.
  void InstallPortCallbacks();
  // From now on a close of the port, by whoever, releases the handle.
  void EnableClosedHook() { closedHook_.store(true); }

  // The transports, all closed until one of them becomes the port.
  KxComIO_posix comIO;
  KxLptIO_posix lptIO;
  KxUsbIO_posix usbIO;
  KxUsbBaseOnVidPidIO_posix usbVidPidIO;
  KxUsbProductSerialNumberIO_posix usbProductSerialIO;
  KxTcpClientIO_posix tcpIO;
  KxUdpClientIO_posix udpIO;
  KxFileIO fileIO;
  KxMemoryIO memoryIO;
  KxBtSppBaseIO btSppIO;
  KxBleBaseIO bleIO;
  KxBleProtoV2IO bleProtoV2IO;
  KxBleProtoV3IO bleProtoV3IO;
  KxBleProtoVAIO bleProtoVAIO;

  // Whether the caller asked for status-report mode.
  int32_t statusReport = 0;
  KxStatusReportSettings statusReportSettings;

  // USB endpoints take whole 64-byte packets; the USB open sets it up.
  KxFilter_ByteAlignment usbFilter{1, 0};
  KxReceiveQueue receiveQueue;
  KxProtoState proto;
  KxPosPrinter posPrinter;
  KxLabelPrinter labelPrinter;
  KxIOSettingPackage settingPackage;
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
  KxIO *port_ = nullptr;
  int32_t kind_ = kPortNone;
  std::atomic<bool> closedHook_{false};
  KxStatusSplitter statusSplitter_;  // the port's reading thread's alone
};

}  // namespace morvane
