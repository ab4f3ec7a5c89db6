// The MV_Printer_ exports: the printer events, the getters of the status
// state and the printer-management commands.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/printer_call.h"
#include "handle/KxPrinterEvents.h"
#include "printer/KxStatusCommands.h"

using namespace morvane;

namespace {

// Runs read(snapshot) on the handle's status state; 0 for a bad handle.
template <typename Read>
int ReadStatus(MV_HANDLE handle, Read read) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  return read(ref->status.Snapshot()) ? 1 : 0;
}

template <typename T, typename V>
void Put(T *out, V value) {
  if (out != nullptr) *out = static_cast<T>(value);
}

}  // namespace

extern "C" {

MV_API int MV_Printer_AddOnPrinterStatusEvent(MV_OnPrinterStatus callback, void *user) {
  return KxPrinterEvents::Instance().status.Add(callback, user) ? 1 : 0;
}
MV_API int MV_Printer_AddOnPrinterPrintedEvent(MV_OnPrinterPrinted callback, void *user) {
  return KxPrinterEvents::Instance().printed.Add(callback, user) ? 1 : 0;
}
MV_API int MV_Printer_AddOnPrinterReceivedEvent(MV_OnPrinterReceived callback, void *user) {
  return KxPrinterEvents::Instance().received.Add(callback, user) ? 1 : 0;
}
MV_API int MV_Printer_RemoveOnPrinterStatusEvent(MV_OnPrinterStatus callback) {
  return KxPrinterEvents::Instance().status.Remove(callback) ? 1 : 0;
}
MV_API int MV_Printer_RemoveOnPrinterPrintedEvent(MV_OnPrinterPrinted callback) {
  return KxPrinterEvents::Instance().printed.Remove(callback) ? 1 : 0;
}
MV_API int MV_Printer_RemoveOnPrinterReceivedEvent(MV_OnPrinterReceived callback) {
  return KxPrinterEvents::Instance().received.Remove(callback) ? 1 : 0;
}

MV_API int MV_Printer_GetPrinterStatusInfo(MV_HANDLE handle, uint64_t *errorStatus,
                                           uint64_t *infoStatus, int64_t *time) {
  return ReadStatus(handle, [&](const KxStatusSnapshot &s) {
    Put(errorStatus, s.errorStatus);
    Put(infoStatus, s.infoStatus);
    Put(time, s.basicStatusTime);
    return true;
  });
}

MV_API int MV_Printer_GetPrinterPrintedInfo(MV_HANDLE handle, unsigned int *printedCounter,
                                            int64_t *time) {
  return ReadStatus(handle, [&](const KxStatusSnapshot &s) {
    Put(printedCounter, s.printedCounter);
    Put(time, s.printedCounterTime);
    return true;
  });
}

MV_API int MV_Printer_GetPrinterReceivedInfo(MV_HANDLE handle, unsigned int *receivedCounter,
                                             int64_t *time) {
  return ReadStatus(handle, [&](const KxStatusSnapshot &s) {
    Put(receivedCounter, s.receivedCounter);
    Put(time, s.receivedCounterTime);
    return true;
  });
}

MV_API int MV_Printer_GetPrinterResolutionInfo(MV_HANDLE handle, int *r1, int *r2, int *r3) {
  return ReadStatus(handle, [&](const KxStatusSnapshot &s) {
    Put(r1, s.r1);
    Put(r2, s.r2);
    Put(r3, s.r3);
    return true;
  });
}

MV_API int MV_Printer_GetPrinterLabelPositionAdjustmentInfo(MV_HANDLE handle, double *a, double *b,
                                                            int64_t *time) {
  return ReadStatus(handle, [&](const KxStatusSnapshot &s) {
    if (s.r3 == 0) return false;
    Put(a, static_cast<double>(s.a1) / s.r3);
    Put(b, static_cast<double>(s.a2) / s.r3);
    Put(time, s.labelAdjustmentTime);
    return true;
  });
}

MV_API int MV_Printer_GetPrinterFirmwareVersion(MV_HANDLE handle, char *buffer, int bufferSize,
                                                int *requiredSize) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  const std::string version = ref->proto.FirmwareVersion();
  Put(requiredSize, version.size() + 1);
  if (buffer != nullptr && bufferSize > 0) {
    const size_t n = std::min(version.size(), static_cast<size_t>(bufferSize) - 1);
    std::memcpy(buffer, version.data(), n);
    buffer[n] = '\0';
  }
  return 1;
}

MV_API int MV_Printer_ClearPrinterBuffer(MV_HANDLE handle) {
  return WithPrinterHandle(handle, [](KxSdkHandle &h) {
    return h.posPrinter.WriteCommand(kClearBufferCommand, sizeof kClearBufferCommand);
  });
}

MV_API int MV_Printer_ClearPrinterError(MV_HANDLE handle) {
  return WithPrinterHandle(handle, [](KxSdkHandle &h) {
    uint8_t command[kClearErrorSize];
    BuildClearError(command);
    return h.posPrinter.WriteCommand(command, kClearErrorSize);
  });
}

MV_API int MV_Printer_SetPrinterLabelPositionAdjustmentInfo(MV_HANDLE handle, double a, double b) {
  return WithPrinterHandle(handle, [a, b](KxSdkHandle &h) {
    uint8_t command[kLabelAdjustmentSize];
    BuildLabelAdjustment(h.status.Snapshot().r3, a, b, command);
    return h.labelPrinter.WriteCommand(command, kLabelAdjustmentSize);
  });
}

}  // extern "C"
