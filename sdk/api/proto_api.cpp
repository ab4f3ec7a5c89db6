// The MV_Proto_ exports: the update-protocol opens, work control and the
// update operations, each a frame over the handle's port and update state.
#include <string>
#include <vector>

#include "api/export_frame.h"
#include "handle/KxPortOpen.h"
#include "handle/KxSdkHandle.h"
#include "handle/KxTransportOpeners.h"
#include "proto/KxProtoOperations.h"

using namespace morvane;

namespace {

// Each call gets a new operations object over the handle's port and its update-protocol state. It
// dereferences h.Port(), so it relies on the handle having a port.
KxProtoOperations Operations(KxSdkHandle &h) { return KxProtoOperations(*h.Port(), h.proto); }

// A count export on a handle: -1 for a bad handle or a failure.
template <typename Body>
int CountWithHandle(MV_HANDLE handle, Body body, const char *name = __builtin_FUNCTION()) {
  // WithHandle's -1 is the result for an unknown handle, so a count of 0 stays distinct from a
  // failure.
  return WithHandle(
      handle, -1,
      [&](KxSdkHandle &h) {
        const uint64_t before = ReasonCount();
        const int count = body(h);
        // A negative count that left no reason of its own gets "refused", so every -1 after the
        // handle check has a reason. Comparing ReasonCount before and after the body tells whether
        // it recorded one.
        if (count < 0 && ReasonCount() == before) RecordReason("refused");
        return count;
      },
      name);
}

}  // namespace

extern "C" {

MV_API MV_HANDLE MV_Proto_OpenCom(const char *name, int baudrate, int dataBits, int parity,
                                  int stopBits) {
  // OpenFrame is given a description and the port name for its messages. OpenHandle builds the
  // handle, with the serial settings passed through as given.
  return OpenFrame("serial port", name, [&] {
    return OpenHandle(kPortCom, 0, [&](KxSdkHandle &h) {
      return OpenSerialPort(h, name, baudrate, dataBits, parity, stopBits, 0);
    });
  });
}

MV_API MV_HANDLE MV_Proto_OpenUsb(const char *name) {
  return OpenFrame("USB printer", name, [&] {
    return OpenHandle(kPortUsb, 0, [&](KxSdkHandle &h) { return OpenUsbPort(h, name); });
  });
}

MV_API MV_HANDLE MV_Proto_OpenUdp(const char *localAddress, unsigned short localPort,
                                  const char *remoteAddress, unsigned short remotePort) {
  // The remote end is shown as address:port in the open's messages, with "(NULL)" for a missing
  // address; remote port 9100 with no address gives "(NULL):9100". The string lives until the
  // export returns, so its c_str() stays valid through the frame.
  const std::string where = std::string(remoteAddress != nullptr ? remoteAddress : "(NULL)") + ":" +
                            std::to_string(remotePort);
  return OpenFrame("UDP port to", where.c_str(), [&] {
    return OpenHandle(kPortUdp, 0, [&](KxSdkHandle &h) {
      std::unique_ptr<KxIO> port =
          OpenUdpPort(h, localAddress, localPort, remoteAddress, remotePort);
      // Datagrams arrive whole or not at all, so the check flags are off;
      // replies are still verified (see ReceiveDatagrams).
      if (port != nullptr) {
        // These are set only when the port opened; a null port is returned to OpenHandle
        // unchanged.
        h.proto.SetChecks(false);
        h.proto.ReceiveDatagrams();
      }
      return port;
    });
  });
}

MV_API int MV_Proto_SetWorkEnabled(MV_HANDLE handle, int enabled) {
  // Always 0, as earlier callers expect; a bad handle still says so.
  return WithHandle(handle, 0, [&](KxSdkHandle &h) {
    // Any nonzero value enables work; the 0 returned is the same either way.
    h.proto.SetWorkEnabled(enabled != 0);
    return 0;
  });
}

MV_API int MV_Proto_IsWorkEnabled(MV_HANDLE handle) {
  // A bad handle and disabled work both give 0.
  return WithHandle(handle, 0, [](KxSdkHandle &h) { return h.proto.IsWorkEnabled() ? 1 : 0; });
}

MV_API int MV_Proto_SetRetryPolicy(MV_HANDLE handle, int policy) {
  // This export takes its reference directly rather than through a frame, so a bad handle or an
  // unknown policy returns 0 with no reason recorded.
  KxHandleRef ref(handle);
  if (!ref) return 0;
  // Only the two named policies are accepted.
  if (policy != MV_PROTO_RETRY_WHOLE_WINDOW && policy != MV_PROTO_RETRY_SELECTIVE) return 0;
  ref->proto.SetRetryPolicy(policy);
  return 1;
}

MV_API int MV_Proto_SendPackageAndRecvResponseWithRetry(
    MV_HANDLE handle, unsigned char head, unsigned short command, unsigned int parameter,
    unsigned short dataLength, const unsigned char *data, unsigned int sendTimeout,
    unsigned int recvTimeout, unsigned int bufferSize, unsigned char *buffer,
    unsigned int *receivedLength, unsigned int retryCount) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    // A non-negative result from ExchangeAndCopy is success and a negative one is failure. The
    // timing group is ordered send timeout, receive timeout, retry count.
    return Operations(h).ExchangeAndCopy(head, command, parameter, dataLength, data,
                                         {sendTimeout, recvTimeout, retryCount}, bufferSize, buffer,
                                         receivedLength) >= 0;
  });
}

MV_API int MV_Proto_SendDataWithRetry(MV_HANDLE handle, unsigned char head, unsigned short command,
                                      unsigned int baseParameter, unsigned int length,
                                      const unsigned char *data, unsigned short packetSize,
                                      unsigned int sendTimeout, unsigned int recvTimeout,
                                      unsigned int retryCount) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    // The data goes to SendWindow with its length and packetSize. The timing group has the same
    // order as the exchange above.
    return Operations(h).SendWindow(head, command, baseParameter, data, length, packetSize,
                                    {sendTimeout, recvTimeout, retryCount});
  });
}

MV_API int MV_Proto_RecvDataWithRetry(MV_HANDLE handle, unsigned char head, unsigned short command,
                                      unsigned int baseParameter, unsigned int sendTimeout,
                                      unsigned int recvTimeout, unsigned int length,
                                      unsigned char *buffer, unsigned int *receivedLength,
                                      unsigned int retryCount) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    return Operations(h).ReceiveWindow(head, command, baseParameter, length,
                                       {sendTimeout, recvTimeout, retryCount}, buffer,
                                       receivedLength);
  });
}

MV_API int MV_Proto_CommunicationTest(MV_HANDLE handle, unsigned char head,
                                      unsigned int sendTimeout, unsigned int recvTimeout,
                                      unsigned int bufferSize, unsigned char *buffer,
                                      unsigned int *receivedLength, unsigned int retryCount) {
  // The eight query bytes are sent as the packet's data, with parameter 0.
  static const uint8_t kQuery[] = {'D', 'E', 'V', 'I', 'C', 'E', '?', '?'};
  return Guarded(0, [&] {
    // Calling the exchange export reuses its whole frame: it takes the handle reference and
    // records any reason itself, and its 1 or 0 is the test's result.
    return MV_Proto_SendPackageAndRecvResponseWithRetry(
        handle, head, kCmdCommunicationTest, 0, sizeof kQuery, kQuery, sendTimeout, recvTimeout,
        bufferSize, buffer, receivedLength, retryCount);
  });
}

MV_API int MV_Proto_ClearParameters(MV_HANDLE handle, unsigned char head, unsigned int sendTimeout,
                                    unsigned int recvTimeout, unsigned int retryCount) {
  return Guarded(0, [&] {
    // No data and no reply buffer: dataLength 0 with null data, and bufferSize 0 with a null
    // buffer and length.
    return MV_Proto_SendPackageAndRecvResponseWithRetry(handle, head, kCmdClearParameters, 0, 0,
                                                        nullptr, sendTimeout, recvTimeout, 0,
                                                        nullptr, nullptr, retryCount);
  });
}

MV_API int MV_Proto_QueryBatteryLevel(MV_HANDLE handle, unsigned int timeout) {
  // The level is the count result, so any failure, a bad handle included, gives -1.
  return CountWithHandle(handle,
                         [&](KxSdkHandle &h) { return Operations(h).QueryBatteryLevel(timeout); });
}

MV_API int MV_Proto_QuerySerialNumber(MV_HANDLE handle, unsigned char *buffer,
                                      unsigned int bufferSize, unsigned int timeout) {
  return CountWithHandle(handle, [&](KxSdkHandle &h) {
    return Operations(h).QuerySerialNumber(buffer, bufferSize, timeout);
  });
}

MV_API int MV_Proto_ReadFlash(MV_HANDLE handle, unsigned int address, unsigned char *buffer,
                              unsigned int length, int *cancel, MV_ProgressCallback progress,
                              void *context) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    // The cancel flag pointer, progress callback and context are grouped and passed to ReadFlash
    // as given.
    return Operations(h).ReadFlash(address, buffer, length, {cancel, progress, context});
  });
}

MV_API int MV_Proto_UpdateProgramFromData(MV_HANDLE handle, const unsigned char *data,
                                          unsigned int length, int *cancel,
                                          MV_ProgressCallback progress, void *context) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    return Operations(h).UpdateProgram(data, length, {cancel, progress, context});
  });
}

MV_API int MV_Proto_UpdateProgramFromFile(MV_HANDLE handle, const char *path, int *cancel,
                                          MV_ProgressCallback progress, void *context) {
  // This uses Succeeded rather than a handle frame: the file is read before any handle is
  // acquired, and the data export then takes its own reference. Only a result of exactly 1 counts
  // as success.
  return Succeeded([&] {
    std::vector<uint8_t> program;
    // The whole file is held in memory, and its size is cast to unsigned int for the data export.
    return ReadProgramFile(path, &program) &&
           MV_Proto_UpdateProgramFromData(handle, program.data(),
                                          static_cast<unsigned int>(program.size()), cancel,
                                          progress, context) == 1;
  });
}

MV_API int MV_Proto_SetBluetoothNameAndPassword(MV_HANDLE handle, const char *name,
                                                const char *password) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    // Both name-pair exports go through SendNamePair and differ only in the command code.
    return Operations(h).SendNamePair(kCmdSetBluetoothName, name, password);
  });
}

MV_API int MV_Proto_SetSystemNameAndSerialNumber(MV_HANDLE handle, const char *systemName,
                                                 const char *serialNumber) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    return Operations(h).SendNamePair(kCmdSetSystemName, systemName, serialNumber);
  });
}

MV_API int MV_Proto_SetPTPBasicParameters(MV_HANDLE handle, int p1, int p2, int p3, int p4, int p5,
                                          int p6, int p7, int p8, int p9) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    // The nine values are grouped in argument order.
    return Operations(h).SetBasicParameters({p1, p2, p3, p4, p5, p6, p7, p8, p9});
  });
}

MV_API int MV_Proto_SetComBaudrate(MV_HANDLE handle, int baudrate) {
  // The local side only, exactly as the port export does it.
  return Guarded(0, [&] { return MV_Port_SetComBaudrate(handle, baudrate); });
}

MV_API int MV_Proto_StopAtBootBySenda(MV_HANDLE handle) {
  // The operation gets the handle's receive queue as well as the port and protocol state.
  return SucceededWithHandle(
      handle, [](KxSdkHandle &h) { return Operations(h).StopAtBootBySenda(h.receiveQueue); });
}

}  // extern "C"
