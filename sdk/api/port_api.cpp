// The MV_Port_ exports: opens, close, state, the receive queue, writes, the
// memory buffer, enumeration and the port events, each a frame over the
// handle and its transports.
#include <string>
#include <vector>

#include "api/event_calls.h"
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

// The names `find` lists, laid out in the caller's buffer.
int ListNames(std::vector<std::string> (*find)(), char *buffer, int bufferSize, int *requiredLength,
              const char *name = __builtin_FUNCTION()) {
  // `name` is passed through, so a failure is recorded under MV_Port_EnumCom or MV_Port_EnumLpt
  // rather than ListNames.
  return Guarded(
      0,
      [&] {
        // KxNameList writes into the caller's buffer within bufferSize. Finish receives
        // requiredLength and produces the export's result.
        KxNameList list(buffer, bufferSize);
        // `find` is called once, and its names are added in the order it returns them.
        for (const std::string &entry : find()) list.Add(entry);
        return list.Finish(requiredLength);
      },
      name);
}

// Bluetooth has no transport on this platform: every open fails, and says
// so as any failed open does.
MV_HANDLE OpenBluetooth(const char *address, const char *name = __builtin_FUNCTION()) {
  // The description and address go to OpenFrame as for any other open; `name` carries whichever
  // MV_Port_OpenBt export called.
  return OpenFrame(
      "Bluetooth device", address,
      [&] {
        // A null address is printed as "(NULL)", because %s must not receive a null pointer.
        RecordReason("Bluetooth device \"%s\": this system has no Bluetooth transport",
                     address != nullptr ? address : "(NULL)");
        // AnnounceOpen gets a null handle, after the reason is recorded.
        return AnnounceOpen(address, nullptr);
      },
      name);
}

int ReadQueue(MV_HANDLE handle, unsigned char *buffer, int count, unsigned int timeout,
              const int *stopByte, const char *name = __builtin_FUNCTION()) {
  return WithHandle(
      handle, -1,
      [&](KxSdkHandle &h) {
        // A negative count always fails. A null buffer fails only when bytes are asked for, so
        // count 0 with a null buffer still reaches Take.
        if (count < 0 || (buffer == nullptr && count > 0)) {
          RecordReason(count < 0 ? "byte count %d is negative" : "%d bytes but the buffer is NULL",
                       count);
          return -1;
        }
        // The port pointer is read once. Through the lambda, Take can then ask whether that port
        // is still usable.
        KxIO *port = h.Port();
        return h.receiveQueue.Take(buffer, count, timeout, stopByte,
                                   [port] { return port->IsUsable(); });
      },
      name);
}

// A memory-buffer export on a handle of that kind.
template <typename R, typename Body>
R WithMemoryBuffer(MV_HANDLE handle, R failure, Body body,
                   const char *name = __builtin_FUNCTION()) {
  return WithHandle(
      handle, failure,
      [&](KxSdkHandle &h) {
        // PortAs yields null for a port of another kind, and that fails with `failure`: nullptr
        // for the data pointer, 0 for the length and the clear.
        KxMemoryIO *memory = h.PortAs<KxMemoryIO>();
        if (memory == nullptr) {
          RecordReason("the handle is not a memory buffer port");
          return failure;
        }
        return body(*memory);
      },
      name);
}

}  // namespace

extern "C" {

MV_API MV_HANDLE MV_Port_OpenCom(const char *name, int baudrate, int dataBits, int parity,
                                 int stopBits, int flowControl, int statusReport) {
  // Status-report mode needs the printer's replies to flow freely.
  if (statusReport != 0) flowControl = 0;
  return OpenFrame("serial port", name, [&] {
    // OpenHandleWithEvents gets the name, the port kind, the status-report flag and the opener
    // that sets the transport up.
    return OpenHandleWithEvents(name, kPortCom, statusReport, [&](KxSdkHandle &h) {
      return OpenSerialPort(h, name, baudrate, dataBits, parity, stopBits, flowControl);
    });
  });
}

MV_API MV_HANDLE MV_Port_OpenUsb(const char *name, int statusReport) {
  return OpenFrame("USB printer", name, [&] {
    return OpenHandleWithEvents(name, kPortUsb, statusReport,
                                [&](KxSdkHandle &h) { return OpenUsbPort(h, name); });
  });
}

MV_API MV_HANDLE MV_Port_OpenLpt(const char *name) {
  return OpenFrame("parallel port", name, [&] {
    // Parallel ports always open with status reporting 0, and there is no parameter to ask for it.
    return OpenHandleWithEvents(name, kPortLpt, 0,
                                [&](KxSdkHandle &h) { return OpenLptPort(h, name); });
  });
}

MV_API MV_HANDLE MV_Port_OpenTcp(const char *localAddress, const char *host, unsigned short port,
                                 unsigned int timeout, int statusReport) {
  // The description names host, port and timeout. For example, host printer, port 9100 and timeout
  // 3000 give "printer:9100 within 3000 ms". localAddress is not part of it.
  const std::string where = std::string(host != nullptr ? host : "(NULL)") + ":" +
                            std::to_string(port) + " within " + std::to_string(timeout) + " ms";
  return OpenFrame("TCP connection to", where.c_str(), [&] {
    // OpenHandleWithEvents receives the bare host, not the composed description.
    return OpenHandleWithEvents(host, kPortTcp, statusReport, [&](KxSdkHandle &h) {
      return OpenTcpPort(h, localAddress, host, port, timeout);
    });
  });
}

MV_API MV_HANDLE MV_Port_OpenFile(const char *fileName) {
  return OpenFrame("file", fileName, [&] {
    // Like parallel ports, files open with status reporting 0.
    return OpenHandleWithEvents(fileName, kPortFile, 0,
                                [&](KxSdkHandle &h) { return OpenFilePort(h, fileName); });
  });
}

MV_API MV_HANDLE MV_Port_OpenMemoryBuffer(int capacity) {
  const std::string size = std::to_string(capacity) + " bytes";
  return OpenFrame("memory buffer of", size.c_str(), [&]() -> MV_HANDLE {
    // A capacity of 0 or below fails inside OpenFrame before any handle is made. The uint32_t cast
    // below therefore sees only positive values and keeps them.
    if (capacity <= 0) {
      RecordReason("memory buffer capacity %d: must be above 0", capacity);
      return nullptr;
    }
    // Unlike every other open here, this one uses OpenHandle and passes no name.
    return OpenHandle(kPortMemoryBuffer, 0, [&](KxSdkHandle &h) {
      return OpenMemoryPort(h, static_cast<uint32_t>(capacity));
    });
  });
}

// The int argument is ignored, and every Bluetooth variant ends in OpenBluetooth.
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
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    // The port is closed before the handle is unregistered. The lambda then returns true without
    // checking the close.
    h.Port()->Close();
    KxHandleRegistry::Instance().Unregister(handle);
    return true;
  });
}

MV_API int MV_Port_IsOpened(MV_HANDLE handle) {
  return SucceededWithHandle(handle, [](KxSdkHandle &h) {
    // Only the port's own opened state is asked, whereas MV_Port_IsConnectionValid passes the
    // whole handle to IsConnectionValid.
    if (h.Port()->IsOpened()) return true;
    RecordReason("the port is closed");
    return false;
  });
}

MV_API int MV_Port_IsConnectionValid(MV_HANDLE handle) {
  return SucceededWithHandle(handle, [](KxSdkHandle &h) {
    if (IsConnectionValid(h)) return true;
    RecordReason("the connection is not valid (closed, faulted or no reply)");
    return false;
  });
}

MV_API int MV_Port_Available(MV_HANDLE handle) {
  // -1 marks a bad handle; otherwise the count comes straight from the receive queue.
  return WithHandle(handle, -1, [](KxSdkHandle &h) { return h.receiveQueue.Available(); });
}

MV_API int MV_Port_SkipAvailable(MV_HANDLE handle) {
  return SucceededWithHandle(handle, [](KxSdkHandle &h) {
    // Queued bytes are dropped without reading the port.
    h.receiveQueue.Clear();
    return true;
  });
}

MV_API int MV_Port_Read(MV_HANDLE handle, unsigned char *buffer, int count, unsigned int timeout) {
  // No stop byte is given, so only count and timeout bound the read.
  return ReadQueue(handle, buffer, count, timeout, nullptr);
}

MV_API int MV_Port_ReadUntilByte(MV_HANDLE handle, unsigned char *buffer, int count,
                                 unsigned int timeout, unsigned char stopByte) {
  // The byte is widened into a local int so that ReadQueue can take its address, which stays valid
  // until ReadQueue returns; 0x0A arrives as 10.
  const int stop = stopByte;
  return ReadQueue(handle, buffer, count, timeout, &stop);
}

MV_API int MV_Port_Write(MV_HANDLE handle, const unsigned char *data, int count,
                         unsigned int timeout) {
  return WithHandle(handle, -1, [&](KxSdkHandle &h) {
    // The port's result is returned as it is. A reason is added here only in the negative-count
    // case; no other failure adds one here.
    const int written = h.Port()->Write(data, count, timeout);
    if (written < 0 && count < 0) RecordReason("byte count %d is negative", count);
    return written;
  });
}

MV_API int MV_Port_SetDefaultWriteTimeout(MV_HANDLE handle, unsigned int timeout) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    // Both encoders get the same timeout. A value above 2147483647 does not keep its value in
    // int32_t.
    h.posPrinter.SetDefaultWriteTimeout(static_cast<int32_t>(timeout));
    h.labelPrinter.SetDefaultWriteTimeout(static_cast<int32_t>(timeout));
    return true;
  });
}

MV_API int MV_Port_SetComBaudrate(MV_HANDLE handle, int baudrate) {
  // The handle's stored settings keep the rate it was opened with.
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    // PortAs yields null for any port that is not serial, and the call then fails without touching
    // the line.
    KxComIO *com = h.PortAs<KxComIO>();
    if (com == nullptr) {
      RecordReason("the handle is not a serial port");
      return false;
    }
    if (com->SetBaudRate(baudrate)) return true;
    RecordReason("the serial line refused %d baud", baudrate);
    return false;
  });
}

MV_API unsigned char *MV_Port_GetMemoryBufferDataPointer(MV_HANDLE handle) {
  // Failure yields nullptr, so callers test the pointer rather than a status.
  return WithMemoryBuffer<unsigned char *>(handle, nullptr,
                                           [](KxMemoryIO &memory) { return memory.GetData(); });
}

MV_API int MV_Port_GetMemoryBufferDataLength(MV_HANDLE handle) {
  // GetDataLength's value is narrowed to int.
  return WithMemoryBuffer(
      handle, 0, [](KxMemoryIO &memory) { return static_cast<int>(memory.GetDataLength()); });
}

MV_API int MV_Port_ClearMemoryBufferData(MV_HANDLE handle) {
  // Clearing reports 1 on a memory buffer and 0 on any other port or a bad handle.
  return WithMemoryBuffer(handle, 0, [](KxMemoryIO &memory) {
    memory.ClearData();
    return 1;
  });
}

// No handle is ever a Bluetooth one.
MV_API int MV_Port_ClearBtBleProtoV2PacketSendTimesList(MV_HANDLE handle) {
  // Every handle that reaches the body fails with this reason.
  return SucceededWithHandle(handle, [](KxSdkHandle &) {
    RecordReason("the handle is not a BLE protocol V2 port");
    return false;
  });
}

// 0 comes back for any handle, with no lookup and no reason recorded.
MV_API int MV_Port_GetBtBleProtoV2PacketSendTimesListLength(MV_HANDLE) { return 0; }

MV_API int MV_Port_GetBtBleProtoV2PacketSendTimesListValue(MV_HANDLE, int, int) {
  // The arguments are ignored, and the result is 0 with a reason.
  return Guarded(0, [] {
    RecordReason("this build keeps no BLE packet send times");
    return 0;
  });
}

MV_API int MV_Port_EnumCom(char *buffer, int bufferSize, int *requiredLength) {
  // SerialDevicePaths is passed as a function, and ListNames calls it inside Guarded.
  return ListNames(SerialDevicePaths, buffer, bufferSize, requiredLength);
}

MV_API int MV_Port_EnumLpt(char *buffer, int bufferSize, int *requiredLength) {
  return ListNames(ParallelDevicePaths, buffer, bufferSize, requiredLength);
}

MV_API int MV_Port_EnumUsb(char *buffer, int bufferSize, int *requiredLength) {
  return Guarded(0, [&] {
    KxNameList list(buffer, bufferSize);
    // The vendor/product names first, then the device paths in the room left.
    const std::vector<UsbPrinterInterface> interfaces = UsbPrinterClassInterfaces();
    // The interface list is read once and used for both passes.
    KxUsbVidPidEnumerator().Collect(list, interfaces);
    for (const UsbPrinterInterface &p : interfaces) list.Add(p.devicePath);
    return list.Finish(requiredLength);
  });
}

MV_API int MV_Port_AddOnPortOpenedEvent(MV_OnPortOpened callback, void *user) {
  // Each Add export registers the callback with its user pointer on one list of the KxPortEvents
  // instance.
  return AddEvent(KxPortEvents::Instance().opened, callback, user);
}
MV_API int MV_Port_AddOnPortOpenFailedEvent(MV_OnPortOpenFailed callback, void *user) {
  return AddEvent(KxPortEvents::Instance().openFailed, callback, user);
}
MV_API int MV_Port_AddOnPortClosedEvent(MV_OnPortClosed callback, void *user) {
  return AddEvent(KxPortEvents::Instance().closed, callback, user);
}
MV_API int MV_Port_AddOnPortReceivedEvent(MV_OnPortReceived callback, void *user) {
  return AddEvent(KxPortEvents::Instance().received, callback, user);
}
MV_API int MV_Port_AddOnPortWrittenEvent(MV_OnPortWritten callback, void *user) {
  return AddEvent(KxPortEvents::Instance().written, callback, user);
}
MV_API int MV_Port_RemoveOnPortOpenedEvent(MV_OnPortOpened callback) {
  // Removal names only the callback; the user pointer given when adding plays no part.
  return RemoveEvent(KxPortEvents::Instance().opened, callback);
}
MV_API int MV_Port_RemoveOnPortOpenFailedEvent(MV_OnPortOpenFailed callback) {
  return RemoveEvent(KxPortEvents::Instance().openFailed, callback);
}
MV_API int MV_Port_RemoveOnPortClosedEvent(MV_OnPortClosed callback) {
  return RemoveEvent(KxPortEvents::Instance().closed, callback);
}
MV_API int MV_Port_RemoveOnPortReceivedEvent(MV_OnPortReceived callback) {
  return RemoveEvent(KxPortEvents::Instance().received, callback);
}
MV_API int MV_Port_RemoveOnPortWrittenEvent(MV_OnPortWritten callback) {
  return RemoveEvent(KxPortEvents::Instance().written, callback);
}

// Placeholders that earlier callers link against.
MV_API void MV_Port_EnumBleDevice(void) {}
MV_API void MV_Port_EnumBtDevice(void) {}
MV_API void MV_Port_EnumWiFiP2PDevice(void) {}
MV_API void MV_Port_WiFiP2P_Disconnect(void) {}
// Unlike the void placeholders, this one records a reason and returns 0.
MV_API int MV_Port_WiFiP2P_Connect(const char *, unsigned int) {
  return Guarded(0, [] {
    RecordReason("Wi-Fi P2P is not available in this build");
    return 0;
  });
}
// 0 always, with no reason recorded.
MV_API int MV_Port_WiFiP2P_IsConnected(void) { return 0; }

}  // extern "C"
