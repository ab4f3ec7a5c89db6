// The MV_Port_ exports over the handle: opens of the transports that need
// no thread, close, state, the receive queue, writes and the memory buffer.
#include <cerrno>
#include <climits>

#include "io/KxHandleRegistry.h"
#include "io/KxPortOpen.h"
#include "io/KxSdkHandle.h"

using namespace morvane;

namespace {

// The Bluetooth opens: no transport here, so each fails and reports it.
template <typename Transport>
MV_HANDLE OpenBluetooth(const char *address, int statusReport, int32_t kind,
                        Transport KxSdkHandle::*member) {
  // The member pointer picks which transport field of the handle is opened, so one template serves
  // all five Bluetooth exports. The address is copied into the handle before the transport's Open
  // is tried. Only kPortBtSpp writes sppAddress; every other kind, including the three protocol
  // variants, writes bleAddress.
  return OpenHandleWithEvents(address, kind, statusReport, [&](KxSdkHandle &h) -> KxIO * {
    KxSdkHandle::CopyName(kind == kPortBtSpp ? h.sppAddress : h.bleAddress, address);
    Transport &io = h.*member;
    return io.Open(address) ? &io : nullptr;
  });
}

}  // namespace

extern "C" {

// The file is opened in append mode, so existing contents are kept. The name is copied into the
// handle only after the stream opened, and the status report argument is fixed at 0.
MV_API MV_HANDLE MV_Port_OpenFile(const char *fileName) {
  return OpenHandleWithEvents(fileName, kPortFile, 0, [&](KxSdkHandle &h) -> KxIO * {
    if (!h.fileIO.OpenForAppend(fileName)) return nullptr;
    KxSdkHandle::CopyName(h.fileName, fileName);
    return &h.fileIO;
  });
}

MV_API MV_HANDLE MV_Port_OpenMemoryBuffer(int capacity) {
  // Zero or negative capacities are refused before any handle is made, so the cast below only ever
  // sees 1 to INT_MAX.
  if (capacity <= 0) return nullptr;
  return OpenHandle(kPortMemoryBuffer, 0, [&](KxSdkHandle &h) -> KxIO * {
    return h.memoryIO.Open(static_cast<uint32_t>(capacity)) ? &h.memoryIO : nullptr;
  });
}

MV_API MV_HANDLE MV_Port_OpenBtSpp(const char *address, int statusReport) {
  return OpenBluetooth(address, statusReport, kPortBtSpp, &KxSdkHandle::btSppIO);
}
MV_API MV_HANDLE MV_Port_OpenBtBle(const char *address, int statusReport) {
  return OpenBluetooth(address, statusReport, kPortBtBle, &KxSdkHandle::bleIO);
}
MV_API MV_HANDLE MV_Port_OpenBtBleProtoV2(const char *address, int statusReport) {
  return OpenBluetooth(address, statusReport, kPortBtBleProtoV2, &KxSdkHandle::bleProtoV2IO);
}
MV_API MV_HANDLE MV_Port_OpenBtBleProtoV3(const char *address, int statusReport) {
  return OpenBluetooth(address, statusReport, kPortBtBleProtoV3, &KxSdkHandle::bleProtoV3IO);
}
MV_API MV_HANDLE MV_Port_OpenBtBleProtoVA(const char *address, int statusReport) {
  return OpenBluetooth(address, statusReport, kPortBtBleProtoVA, &KxSdkHandle::bleProtoVAIO);
}

// An unknown handle gives 0. The port is closed while the handle is still registered, and only
// then is the handle removed from the registry.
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

MV_API int MV_Port_Available(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  // -1 separates an unknown handle from an empty queue, which gives 0.
  return ref ? ref->receiveQueue.Available() : -1;
}

MV_API int MV_Port_SkipAvailable(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  // This discards only bytes already queued for the caller; the device itself is not touched.
  ref->receiveQueue.Clear();
  return 1;
}

// Both read exports share this path; a null stopByte means no stop byte. A null buffer is accepted
// only with count 0. Take is handed a check of whether the port is still open.
static int ReadQueue(MV_HANDLE handle, unsigned char *buffer, int count, unsigned int timeout,
                     const int *stopByte) {
  KxHandleRef ref(handle);
  if (!ref || count < 0 || (buffer == nullptr && count > 0)) return -1;
  KxIO *port = ref->Port();
  return ref->receiveQueue.Take(buffer, count, timeout, stopByte,
                                [port] { return port->IsOpened(); });
}

MV_API int MV_Port_Read(MV_HANDLE handle, unsigned char *buffer, int count, unsigned int timeout) {
  return ReadQueue(handle, buffer, count, timeout, nullptr);
}

MV_API int MV_Port_ReadUntilByte(MV_HANDLE handle, unsigned char *buffer, int count,
                                 unsigned int timeout, unsigned char stopByte) {
  // The byte is widened to int so that "no stop byte" can be passed as a null pointer; for
  // example, stopByte 0x0A travels as the int 10.
  const int stop = stopByte;
  return ReadQueue(handle, buffer, count, timeout, &stop);
}

MV_API int MV_Port_Write(MV_HANDLE handle, const unsigned char *data, int count,
                         unsigned int timeout) {
  KxHandleRef ref(handle);
  if (!ref) return -1;
  // The caller's timeout goes to the port's Write unchanged.
  return ref->Port()->Write(data, count, timeout);
}

MV_API int MV_Port_SetDefaultWriteTimeout(MV_HANDLE handle, unsigned int timeout) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  // Only the two printer objects' default write time-outs change; the port's own Write keeps
  // taking the timeout given on each call.
  ref->posPrinter.SetDefaultWriteTimeout(static_cast<int32_t>(timeout));
  ref->labelPrinter.SetDefaultWriteTimeout(static_cast<int32_t>(timeout));
  return 1;
}

MV_API int MV_Port_SetComBaudrate(MV_HANDLE handle, int baudrate) {
  KxHandleRef ref(handle);
  // The handle's stored settings keep the rate it was opened with.
  return ref && ref->Kind() == kPortCom && ref->comIO.SetBaudRate(baudrate) ? 1 : 0;
}

MV_API unsigned char *MV_Port_GetMemoryBufferDataPointer(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  if (!ref || ref->Kind() != kPortMemoryBuffer) return nullptr;
  // The pointer stays usable only until the port is closed, because the memory transport's close
  // frees this storage.
  return ref->memoryIO.GetData();
}

MV_API int MV_Port_GetMemoryBufferDataLength(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  if (!ref || ref->Kind() != kPortMemoryBuffer) return 0;
  return static_cast<int>(ref->memoryIO.GetDataLength());
}

MV_API int MV_Port_ClearMemoryBufferData(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  if (!ref || ref->Kind() != kPortMemoryBuffer) return 0;
  ref->memoryIO.ClearData();
  return 1;
}

MV_API int MV_Port_ClearBtBleProtoV2PacketSendTimesList(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  return ref && ref->Kind() == kPortBtBleProtoV2 ? 1 : 0;
}

MV_API int MV_Port_GetBtBleProtoV2PacketSendTimesListLength(MV_HANDLE) { return 0; }

MV_API int MV_Port_GetBtBleProtoV2PacketSendTimesListValue(MV_HANDLE, int, int) { return 0; }

}  // extern "C"
