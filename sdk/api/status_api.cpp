// The waiting queries MV_Pos_QueryRTStatus and MV_Pos_QueryPrintResult,
// their cancel switch, and the hardware settings packet.
#include "api/printer_call.h"
#include "handle/KxPrinterQueries.h"
#include "printer/KxHardwareSettings.h"

using namespace morvane;

namespace {

constexpr uint32_t kSettingsWriteTimeoutMs = 10000;

}  // namespace

extern "C" {

MV_API int MV_Pos_QueryRTStatus(MV_HANDLE handle, unsigned int timeout) {
  KxHandleRef ref(handle);
  return ref ? QueryRealTimeStatus(*ref, timeout) : 0;
}

MV_API int MV_Pos_QueryPrintResult(MV_HANDLE handle, unsigned int timeout) {
  return WithPrinterHandle(handle,
                           [timeout](KxSdkHandle &h) { return QueryPrintResult(h, timeout); });
}

MV_API int MV_Pos_SetExitQueryCmd(MV_HANDLE handle, int value) {
  KxHandleRef ref(handle);
  if (!ref) return 0;
  ref->exitQuery.store(value);
  ref->receiveQueue.WakeAll();
  return 1;
}

MV_API int MV_Settings_Hardware_SetPrintSpeed(MV_HANDLE handle, int speed) {
  return WithPrinterHandle(handle, [speed](KxSdkHandle &h) {
    KxHardwareSettings settings;
    settings.words[KxHardwareSettings::kPrintSpeedFlag] = 1;
    settings.words[KxHardwareSettings::kPrintSpeedValue] = speed;
    uint8_t packet[kHardwareSettingsPacketSize];
    SerialiseHardwareSettings(settings, packet);
    return h.Port()->Write(packet, kHardwareSettingsPacketSize, kSettingsWriteTimeoutMs) ==
           kHardwareSettingsPacketSize;
  });
}

}  // extern "C"
