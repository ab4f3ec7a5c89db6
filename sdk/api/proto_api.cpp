// The MV_Proto_ exports: the update-protocol opens, work control and the
// update operations, each a frame over the handle's port and update state.
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxPortOpen.h"
#include "handle/KxSdkHandle.h"
#include "handle/KxTransportOpeners.h"
#include "proto/KxProtoOperations.h"

using namespace morvane;

namespace {

KxProtoOperations Operations(KxSdkHandle &h) { return KxProtoOperations(*h.Port(), h.proto); }

}  // namespace

extern "C" {

MV_API MV_HANDLE MV_Proto_OpenCom(const char *name, int baudrate, int dataBits, int parity,
                                  int stopBits) {
  return OpenHandle(kPortCom, 0, [&](KxSdkHandle &h) {
    return OpenSerialPort(h, name, baudrate, dataBits, parity, stopBits, 0);
  });
}

MV_API MV_HANDLE MV_Proto_OpenUsb(const char *name) {
  return OpenHandle(kPortUsb, 0, [&](KxSdkHandle &h) { return OpenUsbPort(h, name); });
}

MV_API MV_HANDLE MV_Proto_OpenUdp(const char *localAddress, unsigned short localPort,
                                  const char *remoteAddress, unsigned short remotePort) {
  return OpenHandle(kPortUdp, 0, [&](KxSdkHandle &h) {
    KxIO *port = OpenUdpPort(h, localAddress, localPort, remoteAddress, remotePort);
    // Datagrams arrive whole or not at all, so the check flags are off;
    // replies are still verified (see ReceiveDatagrams).
    if (port != nullptr) {
      h.proto.SetChecks(false);
      h.proto.ReceiveDatagrams();
    }
    return port;
  });
}

MV_API int MV_Proto_SetWorkEnabled(MV_HANDLE handle, int enabled) {
  KxHandleRef ref(handle);
  if (ref) ref->proto.SetWorkEnabled(enabled != 0);
  return 0;
}

MV_API int MV_Proto_IsWorkEnabled(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  return ref && ref->proto.IsWorkEnabled() ? 1 : 0;
}

MV_API int MV_Proto_SetRetryPolicy(MV_HANDLE handle, int policy) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  if (policy != MV_PROTO_RETRY_WHOLE_WINDOW && policy != MV_PROTO_RETRY_SELECTIVE) return 0;
  ref->proto.SetRetryPolicy(policy);
  return 1;
}

MV_API int MV_Proto_SendPackageAndRecvResponseWithRetry(
    MV_HANDLE handle, unsigned char head, unsigned short command, unsigned int parameter,
    unsigned short dataLength, const unsigned char *data, unsigned int sendTimeout,
    unsigned int recvTimeout, unsigned int bufferSize, unsigned char *buffer,
    unsigned int *receivedLength, unsigned int retryCount) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  return Operations(*ref).ExchangeAndCopy(head, command, parameter, dataLength, data,
                                          {sendTimeout, recvTimeout, retryCount}, bufferSize,
                                          buffer, receivedLength) >= 0
             ? 1
             : 0;
}

MV_API int MV_Proto_SendDataWithRetry(MV_HANDLE handle, unsigned char head, unsigned short command,
                                      unsigned int baseParameter, unsigned int length,
                                      const unsigned char *data, unsigned short packetSize,
                                      unsigned int sendTimeout, unsigned int recvTimeout,
                                      unsigned int retryCount) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  return Operations(*ref).SendWindow(head, command, baseParameter, data, length, packetSize,
                                     {sendTimeout, recvTimeout, retryCount})
             ? 1
             : 0;
}

MV_API int MV_Proto_RecvDataWithRetry(MV_HANDLE handle, unsigned char head, unsigned short command,
                                      unsigned int baseParameter, unsigned int sendTimeout,
                                      unsigned int recvTimeout, unsigned int length,
                                      unsigned char *buffer, unsigned int *receivedLength,
                                      unsigned int retryCount) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  return Operations(*ref).ReceiveWindow(head, command, baseParameter, length,
                                        {sendTimeout, recvTimeout, retryCount}, buffer,
                                        receivedLength)
             ? 1
             : 0;
}

MV_API int MV_Proto_CommunicationTest(MV_HANDLE handle, unsigned char head,
                                      unsigned int sendTimeout, unsigned int recvTimeout,
                                      unsigned int bufferSize, unsigned char *buffer,
                                      unsigned int *receivedLength, unsigned int retryCount) {
  static const uint8_t kQuery[] = {'D', 'E', 'V', 'I', 'C', 'E', '?', '?'};
  return MV_Proto_SendPackageAndRecvResponseWithRetry(
      handle, head, kCmdCommunicationTest, 0, sizeof kQuery, kQuery, sendTimeout, recvTimeout,
      bufferSize, buffer, receivedLength, retryCount);
}

MV_API int MV_Proto_ClearParameters(MV_HANDLE handle, unsigned char head, unsigned int sendTimeout,
                                    unsigned int recvTimeout, unsigned int retryCount) {
  return MV_Proto_SendPackageAndRecvResponseWithRetry(handle, head, kCmdClearParameters, 0, 0,
                                                      nullptr, sendTimeout, recvTimeout, 0, nullptr,
                                                      nullptr, retryCount);
}

MV_API int MV_Proto_QueryBatteryLevel(MV_HANDLE handle, unsigned int timeout) {
  KxHandleRef ref(handle);
  return ref ? Operations(*ref).QueryBatteryLevel(timeout) : -1;
}

MV_API int MV_Proto_QuerySerialNumber(MV_HANDLE handle, unsigned char *buffer,
                                      unsigned int bufferSize, unsigned int timeout) {
  KxHandleRef ref(handle);
  return ref ? Operations(*ref).QuerySerialNumber(buffer, bufferSize, timeout) : -1;
}

MV_API int MV_Proto_ReadFlash(MV_HANDLE handle, unsigned int address, unsigned char *buffer,
                              unsigned int length, int *cancel, MV_ProgressCallback progress,
                              void *context) {
  KxHandleRef ref(handle);
  return ref && Operations(*ref).ReadFlash(address, buffer, length, {cancel, progress, context})
             ? 1
             : 0;
}

MV_API int MV_Proto_UpdateProgramFromData(MV_HANDLE handle, const unsigned char *data,
                                          unsigned int length, int *cancel,
                                          MV_ProgressCallback progress, void *context) {
  KxHandleRef ref(handle);
  return ref && Operations(*ref).UpdateProgram(data, length, {cancel, progress, context}) ? 1 : 0;
}

MV_API int MV_Proto_UpdateProgramFromFile(MV_HANDLE handle, const char *path, int *cancel,
                                          MV_ProgressCallback progress, void *context) {
  std::vector<uint8_t> program;
  if (!ReadProgramFile(path, &program)) return 0;
  return MV_Proto_UpdateProgramFromData(
      handle, program.data(), static_cast<unsigned int>(program.size()), cancel, progress, context);
}

MV_API int MV_Proto_SetBluetoothNameAndPassword(MV_HANDLE handle, const char *name,
                                                const char *password) {
  KxHandleRef ref(handle);
  return ref && Operations(*ref).SendNamePair(kCmdSetBluetoothName, name, password) ? 1 : 0;
}

MV_API int MV_Proto_SetSystemNameAndSerialNumber(MV_HANDLE handle, const char *systemName,
                                                 const char *serialNumber) {
  KxHandleRef ref(handle);
  return ref && Operations(*ref).SendNamePair(kCmdSetSystemName, systemName, serialNumber) ? 1 : 0;
}

MV_API int MV_Proto_SetPTPBasicParameters(MV_HANDLE handle, int p1, int p2, int p3, int p4, int p5,
                                          int p6, int p7, int p8, int p9) {
  KxHandleRef ref(handle);
  return ref && Operations(*ref).SetBasicParameters({p1, p2, p3, p4, p5, p6, p7, p8, p9}) ? 1 : 0;
}

MV_API int MV_Proto_SetComBaudrate(MV_HANDLE handle, int baudrate) {
  // The local side only, exactly as the port export does it.
  return MV_Port_SetComBaudrate(handle, baudrate);
}

MV_API int MV_Proto_StopAtBootBySenda(MV_HANDLE handle) {
  KxHandleRef ref(handle);
  return ref && Operations(*ref).StopAtBootBySenda(ref->receiveQueue) ? 1 : 0;
}

}  // extern "C"
