// The waiting queries MV_Pos_QueryRTStatus and MV_Pos_QueryPrintResult,
// their cancel switch, and the hardware settings packet.
#include "api/printer_call.h"
#include "handle/KxPrinterQueries.h"
#include "printer/KxHardwareSettings.h"

using namespace morvane;

namespace {

// The time allowed for writing the settings packet, in milliseconds.
constexpr uint32_t kSettingsWriteTimeoutMs = 10000;

}  // namespace

extern "C" {

MV_API int MV_Pos_QueryRTStatus(MV_HANDLE handle, unsigned int timeout) {
  // The status bits are the result: a refusal is told by 0 and its reason.
  return WithHandle(handle, 0, [&](KxSdkHandle &h) {
    const uint64_t before = ReasonCount();
    const int status = QueryRealTimeStatus(h, timeout);
    // Only a 0 that came without a reason of its own gets the timeout reason. Nonzero status bits
    // are returned as they are.
    if (status == 0 && ReasonCount() == before)
      RecordReason("no real-time status within %u ms", timeout);
    return status;
  });
}

MV_API int MV_Pos_QueryPrintResult(MV_HANDLE handle, unsigned int timeout) {
  return WithPrinterHandle(handle, [timeout](KxSdkHandle &h) {
    // A false result becomes a refusal with the timeout in its reason.
    return QueryPrintResult(h, timeout) || Refuse("no print result within %u ms", timeout);
  });
}

MV_API int MV_Pos_SetExitQueryCmd(MV_HANDLE handle, int value) {
  return SucceededWithHandle(handle, [&](KxSdkHandle &h) {
    h.exitQuery.store(value);
    // Waking the receive queue after storing the value lets queries already waiting on it see the
    // new value.
    h.receiveQueue.WakeAll();
    return true;
  });
}

MV_API int MV_Settings_Hardware_SetPrintSpeed(MV_HANDLE handle, int speed) {
  return WithPrinterHandle(handle, [speed](KxSdkHandle &h) {
    KxHardwareSettings settings;
    // Only the speed flag and value words are set; the rest keep KxHardwareSettings' defaults.
    settings.words[KxHardwareSettings::kPrintSpeedFlag] = 1;
    settings.words[KxHardwareSettings::kPrintSpeedValue] = speed;
    uint8_t packet[kHardwareSettingsPacketSize];
    SerialiseHardwareSettings(settings, packet);
    // Success needs the whole packet written within the timeout; a short write gives 0.
    return h.Port()->Write(packet, kHardwareSettingsPacketSize, kSettingsWriteTimeoutMs) ==
           kHardwareSettingsPacketSize;
  });
}

}  // extern "C"
