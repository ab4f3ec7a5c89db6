// The MV_Printer_ exports: the printer events, the getters of the status
// state and the printer-management commands.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/event_calls.h"
#include "api/printer_call.h"
#include "handle/KxPrinterEvents.h"
#include "printer/KxStatusCommands.h"

using namespace morvane;

namespace {

// Runs read(snapshot) on the handle's status state; 0 for a bad handle.
template <typename Read>
int ReadStatus(MV_HANDLE handle, Read read, const char *name = __builtin_FUNCTION()) {
  // SucceededWithHandle turns read's bool into 1 or 0. Snapshot is called once, so every field a
  // getter reports comes from the same call.
  return SucceededWithHandle(
      handle, [&](KxSdkHandle &h) { return read(h.status.Snapshot()); }, name);
}

template <typename T, typename V>
void Put(T *out, V value) {
  // Any output pointer may be null to skip that value. The cast converts to the caller's type, for
  // example the size_t firmware length into an int.
  if (out != nullptr) *out = static_cast<T>(value);
}

}  // namespace

extern "C" {

MV_API int MV_Printer_AddOnPrinterStatusEvent(MV_OnPrinterStatus callback, void *user) {
  // Registration takes no handle: each list lives in the process-wide KxPrinterEvents, and a
  // callback can be registered once per list.
  return AddEvent(KxPrinterEvents::Instance().status, callback, user);
}
MV_API int MV_Printer_AddOnPrinterPrintedEvent(MV_OnPrinterPrinted callback, void *user) {
  return AddEvent(KxPrinterEvents::Instance().printed, callback, user);
}
MV_API int MV_Printer_AddOnPrinterReceivedEvent(MV_OnPrinterReceived callback, void *user) {
  return AddEvent(KxPrinterEvents::Instance().received, callback, user);
}
MV_API int MV_Printer_RemoveOnPrinterStatusEvent(MV_OnPrinterStatus callback) {
  return RemoveEvent(KxPrinterEvents::Instance().status, callback);
}
MV_API int MV_Printer_RemoveOnPrinterPrintedEvent(MV_OnPrinterPrinted callback) {
  return RemoveEvent(KxPrinterEvents::Instance().printed, callback);
}
MV_API int MV_Printer_RemoveOnPrinterReceivedEvent(MV_OnPrinterReceived callback) {
  return RemoveEvent(KxPrinterEvents::Instance().received, callback);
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
    // An r3 of zero means no resolution has been reported. The check comes before the divisions
    // below, which would otherwise divide by zero.
    if (s.r3 == 0) {
      RecordReason("the printer has not reported its resolution yet");
      return false;
    }
    // Both values are raw counts divided by r3; for example a1 = 40 and r3 = 8 give a = 5.0.
    Put(a, static_cast<double>(s.a1) / s.r3);
    Put(b, static_cast<double>(s.a2) / s.r3);
    Put(time, s.labelAdjustmentTime);
    return true;
  });
}

MV_API int MV_Printer_GetPrinterFirmwareVersion(MV_HANDLE handle, char *buffer, int bufferSize,
                                                int *requiredSize) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    const std::string version = h.proto.FirmwareVersion();
    // The size needed counts the terminator, so a five-character version reports 6, whether or not
    // a buffer is given.
    Put(requiredSize, version.size() + 1);
    if (buffer != nullptr && bufferSize > 0) {
      // The copy is cut to leave room for the terminator: a five-character version in a buffer of
      // 4 copies 3 characters and writes the terminator at buffer[3]. Checking bufferSize > 0
      // first keeps the - 1 from wrapping.
      const size_t n = std::min(version.size(), static_cast<size_t>(bufferSize) - 1);
      std::memcpy(buffer, version.data(), n);
      buffer[n] = '\0';
    }
    return true;
  });
}

MV_API int MV_Printer_ClearPrinterBuffer(MV_HANDLE handle) {
  return WithPrinterHandle(handle, [](KxSdkHandle &h) {
    // The clear-buffer command is a fixed byte array written whole through the receipt encoder.
    return h.posPrinter.WriteCommand(kClearBufferCommand, sizeof kClearBufferCommand);
  });
}

MV_API int MV_Printer_ClearPrinterError(MV_HANDLE handle) {
  return WithPrinterHandle(handle, [](KxSdkHandle &h) {
    uint8_t command[kClearErrorSize];
    // The clear-error command is built into a stack buffer of its fixed size and then written
    // whole.
    BuildClearError(command);
    return h.posPrinter.WriteCommand(command, kClearErrorSize);
  });
}

MV_API int MV_Printer_SetPrinterLabelPositionAdjustmentInfo(MV_HANDLE handle, double a, double b) {
  return WithPrinterHandle(handle, [a, b](KxSdkHandle &h) {
    uint8_t command[kLabelAdjustmentSize];
    // The adjustment is built with the resolution r3 from the current status snapshot and goes out
    // through the label encoder, not the receipt one.
    BuildLabelAdjustment(h.status.Snapshot().r3, a, b, command);
    return h.labelPrinter.WriteCommand(command, kLabelAdjustmentSize);
  });
}

}  // extern "C"
