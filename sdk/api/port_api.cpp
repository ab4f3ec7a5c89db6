// The MV_Port_ exports: opens, close, state, the receive queue, writes, the
// memory buffer, enumeration and the port events, each a frame over the
// handle and its transports.
#include <string>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxPortEvents.h"
#include "handle/KxPortOpen.h"
#include "handle/KxSdkHandle.h"
#include "handle/KxStatusReport.h"
#include "handle/KxTransportOpeners.h"
#include "io/enumeration/KxNameList.h"
#include "io/enumeration/KxUsbPrinters.h"
#include "io/enumeration/KxUsbVidPidEnumerator.h"
#include "io/transports/KxComIO.h"
#include "io/transports/KxMemoryIO.h"
#include "platform/device_list.h"

using namespace morvane;

namespace {

int ListNames(const std::vector<std::string> &names, char *buffer, int bufferSize,
              int *requiredLength) {
  KxNameList list(buffer, bufferSize);
  for (const std::string &name : names) list.Add(name);
  return list.Finish(requiredLength);
}

// Bluetooth has no transport on this platform: every open fails, and says
// so as any failed open does.
MV_HANDLE OpenBluetooth(const char *address) { return AnnounceOpen(address, nullptr); }

int ReadQueue(MV_HANDLE handle, unsigned char *buffer, int count, unsigned int timeout,
              const int *stopByte) {
  KxHandleRef ref(handle);
  if (!ref || count < 0 || (buffer == nullptr && count > 0)) return -1;
  KxIO *port = ref->Port();
  return ref->receiveQueue.Take(buffer, count, timeout, stopByte,
                                [port] { return port->IsUsable(); });
}

}  // namespace

extern "C" {

MV_API MV_HANDLE MV_Port_OpenCom(const char *name, int baudrate, int dataBits, int parity,
                                 int stopBits, int flowControl, int statusReport) {
  // Status-report mode needs the printer's replies to flow freely.
  if (statusReport != 0) flowControl = 0;
  return OpenHandleWithEvents(name, kPortCom, statusReport, [&](KxSdkHandle &h) {
    return OpenSerialPort(h, name, baudrate, dataBits, parity, stopBits, flowControl);
  });
}

MV_API MV_HANDLE MV_Port_OpenUsb(const char *name, int statusReport) {
  return OpenHandleWithEvents(name, kPortUsb, statusReport,
                              [&](KxSdkHandle &h) { return OpenUsbPort(h, name); });
}

MV_API MV_HANDLE MV_Port_OpenLpt(const char *name) {
  return OpenHandleWithEvents(name, kPortLpt, 0,
                              [&](KxSdkHandle &h) { return OpenLptPort(h, name); });
}

MV_API MV_HANDLE MV_Port_OpenTcp(const char *localAddress, const char *host, unsigned short port,
                                 unsigned int timeout, int statusReport) {
  return OpenHandleWithEvents(host, kPortTcp, statusReport, [&](KxSdkHandle &h) {
    return OpenTcpPort(h, localAddress, host, port, timeout);
  });
}

MV_API MV_HANDLE MV_Port_OpenFile(const char *fileName) {
  return OpenHandleWithEvents(fileName, kPortFile, 0,
                              [&](KxSdkHandle &h) { return OpenFilePort(h, fileName); });
}

MV_API MV_HANDLE MV_Port_OpenMemoryBuffer(int capacity) {
  if (capacity <= 0) return nullptr;
  return OpenHandle(kPortMemoryBuffer, 0, [&](KxSdkHandle &h) {
    return OpenMemoryPort(h, static_cast<uint32_t>(capacity));
  });
}

MV_API MV_HANDLE MV_Port_OpenBtSpp(const char *address, int) { return OpenBluetooth(address); }
MV_API MV_HANDLE MV_Port_OpenBtBle(const char *address, int) { return OpenBluetooth(address); }
MV_API MV_HANDLE MV_Port_OpenBtBleProtoV2(const char *address, int) {
  return OpenBluetooth(address);
}
MV_API MV_HANDLE MV_Port_OpenBtBleProtoV3(const char *address, int) {
  return OpenBluetooth(address);
}
MV_API MV_HANDLE MV_Port_OpenBtBleProtoVA(const char *address, int) {
  return OpenBluetooth(address);
}

MV_API int MV_Port_Close(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  ref->Port()->Close();
  KxHandleRegistry::Instance().Unregister(handle);
  return 1;
}

MV_API int MV_Port_IsOpened(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  return ref && ref->Port()->IsOpened() ? 1 : 0;
}

MV_API int MV_Port_IsConnectionValid(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  return ref && IsConnectionValid(*ref) ? 1 : 0;
}

MV_API int MV_Port_Available(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  return ref ? ref->receiveQueue.Available() : -1;
}

MV_API int MV_Port_SkipAvailable(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  ref->receiveQueue.Clear();
  return 1;
}

MV_API int MV_Port_Read(MV_HANDLE handle, unsigned char *buffer, int count, unsigned int timeout) {
  return ReadQueue(handle, buffer, count, timeout, nullptr);
}

MV_API int MV_Port_ReadUntilByte(MV_HANDLE handle, unsigned char *buffer, int count,
                                 unsigned int timeout, unsigned char stopByte) {
  const int stop = stopByte;
  return ReadQueue(handle, buffer, count, timeout, &stop);
}

MV_API int MV_Port_Write(MV_HANDLE handle, const unsigned char *data, int count,
                         unsigned int timeout) {
  KxHandleRef ref(handle);
  if (!ref) return -1;
  return ref->Port()->Write(data, count, timeout);
}

MV_API int MV_Port_SetDefaultWriteTimeout(MV_HANDLE handle, unsigned int timeout) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  ref->posPrinter.SetDefaultWriteTimeout(static_cast<int32_t>(timeout));
  ref->labelPrinter.SetDefaultWriteTimeout(static_cast<int32_t>(timeout));
  return 1;
}

MV_API int MV_Port_SetComBaudrate(MV_HANDLE handle, int baudrate) {
  KxHandleRef ref(handle);
  KxComIO *com = ref ? ref->PortAs<KxComIO>() : nullptr;
  // The handle's stored settings keep the rate it was opened with.
  return com != nullptr && com->SetBaudRate(baudrate) ? 1 : 0;
}

MV_API unsigned char *MV_Port_GetMemoryBufferDataPointer(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  KxMemoryIO *memory = ref ? ref->PortAs<KxMemoryIO>() : nullptr;
  return memory != nullptr ? memory->GetData() : nullptr;
}

MV_API int MV_Port_GetMemoryBufferDataLength(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  KxMemoryIO *memory = ref ? ref->PortAs<KxMemoryIO>() : nullptr;
  return memory != nullptr ? static_cast<int>(memory->GetDataLength()) : 0;
}

MV_API int MV_Port_ClearMemoryBufferData(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  KxMemoryIO *memory = ref ? ref->PortAs<KxMemoryIO>() : nullptr;
  if (memory == nullptr) return 0;
  memory->ClearData();
  return 1;
}

// No handle is ever a Bluetooth one.
MV_API int MV_Port_ClearBtBleProtoV2PacketSendTimesList(MV_HANDLE) { return 0; }

MV_API int MV_Port_GetBtBleProtoV2PacketSendTimesListLength(MV_HANDLE) { return 0; }

MV_API int MV_Port_GetBtBleProtoV2PacketSendTimesListValue(MV_HANDLE, int, int) { return 0; }

MV_API int MV_Port_EnumCom(char *buffer, int bufferSize, int *requiredLength) {
  return ListNames(SerialDevicePaths(), buffer, bufferSize, requiredLength);
}

MV_API int MV_Port_EnumLpt(char *buffer, int bufferSize, int *requiredLength) {
  return ListNames(ParallelDevicePaths(), buffer, bufferSize, requiredLength);
}

MV_API int MV_Port_EnumUsb(char *buffer, int bufferSize, int *requiredLength) {
  KxNameList list(buffer, bufferSize);
  // The vendor/product names first, then the device paths in the room left.
  const std::vector<UsbPrinterInterface> interfaces = UsbPrinterClassInterfaces();
  KxUsbVidPidEnumerator().Collect(list, interfaces);
  for (const UsbPrinterInterface &p : interfaces) list.Add(p.devicePath);
  return list.Finish(requiredLength);
}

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

// Placeholders that earlier callers link against.
MV_API void MV_Port_EnumBleDevice(void) {}
MV_API void MV_Port_EnumBtDevice(void) {}
MV_API void MV_Port_EnumWiFiP2PDevice(void) {}
MV_API void MV_Port_WiFiP2P_Disconnect(void) {}
MV_API int MV_Port_WiFiP2P_Connect(const char *, unsigned int) { return 0; }
MV_API int MV_Port_WiFiP2P_IsConnected(void) { return 0; }

}  // extern "C"
